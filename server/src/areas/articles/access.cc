/*
 * Registers lists served from the store, giving the rows and the export a permission each, whose
 * refusal text ends with the name of the missing flag.
 */
#include "areas/articles/access.h"

#include <utility>

namespace peer::areas::articles {

service::Permission needs(const std::string& flag) {
  return {{flag}, "Operazione non consentita: manca il permesso " + flag};
}

void add_list(service::Handlers& handlers, app::Context& app, const std::string& path, service::SqlTable spec,
              const std::string& flag, const std::string& export_flag, ListCheck check) {
  service::add_sql_table(handlers, app, app.db->sql(), path, std::move(spec), needs(flag), needs(export_flag),
                         check);
}

}  // namespace peer::areas::articles
