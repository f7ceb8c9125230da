#include "areas/articles/access.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace peer::areas::articles {

bool allowed(const app::User& user, const std::string& flag) {
  return std::any_of(user.permissions.begin(), user.permissions.end(),
                     [&](const std::string& p) { return p == "*" || p == flag; });
}

service::Outcome forbidden(const std::string& flag) {
  return service::Outcome::error(tavix::ErrorCode::unauthorized,
                                 "Operazione non consentita: manca il permesso " + flag);
}

void add_list(service::Handlers& handlers, app::Context& app, const std::string& path, service::SqlTable spec,
              const std::string& flag, const std::string& export_flag, ListCheck check) {
  // The flags are checked by the handlers below, which replace the plain table handlers.
  service::add_sql_table(handlers, app, app.db->sql(), path, spec, service::kEveryUser);
  const auto shared = std::make_shared<const service::SqlTable>(std::move(spec));
  handlers.add(
      path,
      [shared, flag, check](service::CallContext& c) {
        if (!allowed(c.user, flag)) return forbidden(flag);
        if (check != nullptr) {
          if (auto refusal = check(c)) return *std::move(refusal);
        }
        return service::sql_table_stream(c, c.app.db->sql(), *shared);
      },
      service::kEveryUser);
  handlers.add(
      path + "_export",
      [shared, export_flag, check](service::CallContext& c) {
        if (!allowed(c.user, export_flag)) return forbidden(export_flag);
        if (check != nullptr) {
          if (auto refusal = check(c)) return *std::move(refusal);
        }
        return service::sql_table_export(c, c.app.db->sql(), *shared);
      },
      service::kEveryUser);
}

}  // namespace peer::areas::articles
