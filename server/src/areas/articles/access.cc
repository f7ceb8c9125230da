#include "areas/articles/access.h"

#include <memory>
#include <utility>

namespace peer::areas::articles {

service::Permission needs(const std::string& flag) {
  return {{flag}, "Operazione non consentita: manca il permesso " + flag};
}

void add_list(service::Handlers& handlers, app::Context& app, const std::string& path, service::SqlTable spec,
              const std::string& flag, const std::string& export_flag, ListCheck check) {
  // The table's own registration also serves its totals and a generated table a test sets on the path.
  service::add_sql_table(handlers, app, app.db->sql(), path, spec, needs(flag));
  handlers.require(path + "_export", needs(export_flag));
  if (check == nullptr) return;
  // The check runs before the query, so these replace the plain table handlers.
  const auto shared = std::make_shared<const service::SqlTable>(std::move(spec));
  handlers.add(
      path,
      [shared, check](service::CallContext& c) {
        if (auto refusal = check(c)) return *std::move(refusal);
        return service::sql_table_stream(c, c.app.db->sql(), *shared);
      },
      needs(flag));
  handlers.add(
      path + "_export",
      [shared, check](service::CallContext& c) {
        if (auto refusal = check(c)) return *std::move(refusal);
        return service::sql_table_export(c, c.app.db->sql(), *shared);
      },
      needs(export_flag));
}

}  // namespace peer::areas::articles
