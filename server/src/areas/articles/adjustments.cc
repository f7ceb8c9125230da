/*
 * Takes a whole stock count in one call and has the store record the differences as adjustments.
 * The handler checks the user's flags, parses the arguments into a StockCount, adds the day, the
 * user and the known locations, and passes it all to the store. Listeners hear of it only after
 * the store has returned without an exception.
 */
#include "areas/articles/adjustments.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/log.h"
#include "service/lookups_rows.h"
#include "store/registries.h"
#include "store/stock_adjustments.h"
#include "store/stock_ledger.h"
#include "store/users.h"

namespace peer::areas {

namespace {

using service::CallContext;
using service::json;
using service::Outcome;
using service::lookup_rows::refused;

// One of the two flags is enough, and the "*" entry passes as well.
bool may_adjust(const app::User& user) {
  return std::any_of(user.permissions.begin(), user.permissions.end(), [](const std::string& p) {
    return p == "*" || p == "articoli.RETTIFICA" || p == "articoli.RETTIFICA_MASSIVA";
  });
}

// Gives one entry per element of the call, with its counts by location in the order sent. A
// missing key or a wrong type throws, which the caller turns into a refusal.
std::vector<store::ArticleCount> counts_of(const json& adjustments) {
  std::vector<store::ArticleCount> out;
  out.reserve(adjustments.size());
  for (const json& a : adjustments) {
    store::ArticleCount count{a.at("article_id").get<std::uint32_t>(), {}};
    for (const json& q : a.at("quantities"))
      count.counts.push_back(
          {q.at("location_id").get<std::uint32_t>(), q.at("quantity").get<std::int64_t>()});
    out.push_back(std::move(count));
  }
  return out;
}

Outcome rettifica_massiva(CallContext& c) {
  if (!may_adjust(service::current_user(c)))
    return Outcome::error(tavix::ErrorCode::unauthorized,
                          "Operazione non consentita: manca il permesso articoli.RETTIFICA_MASSIVA");
  store::StockCount count;
  try {
    // Both arguments are parsed before the store is touched, so a malformed count records nothing.
    count.articles = counts_of(c.arguments.at(0));
    count.packed_date = c.arguments.at(1).get<std::uint32_t>();
  } catch (const json::exception& e) {
    return refused(std::string("the stock count is malformed: ") + e.what());
  }
  count.today = store::packed_date_of(c.app.now_ms());
  count.user_id = c.user.id;
  const store::Profile profile = store::users::profile(*c.app.db, c.user.id);
  // Falls back to the login name when the profile has no nominativo.
  count.user_name = profile.nominativo.empty() ? c.user.username : profile.nominativo;
  std::vector<store::Location> locations;
  for (const store::LabelRow& row : store::registries::simple(*c.app.db, store::SimpleRegistry::locations))
    locations.push_back({row.id, row.value});
  std::size_t recorded = 0;
  try {
    // The number returned serves the log line below; a count with 0 adjustments is still logged
    // and announced.
    recorded = store::StockAdjustments(*c.app.db).record(count, locations);
  } catch (const store::Refusal& r) {
    app::log_line(c.endpoint.path + " refused for user=" + c.user.username + ": " + r.message);
    return refused(r.message);
  } catch (const SQLite::Exception& e) {
    return refused(std::string("the stock count could not be stored: ") + e.what());
  }
  app::log_line("stock count of " + std::to_string(count.articles.size()) +
                " articles by user=" + c.user.username + ": " + std::to_string(recorded) + " adjustments");
  static const std::vector<std::string> domains = {"articoli", "giacenze"};
  c.app.events.publish(c.user.id, domains);
  return Outcome::value(c.endpoint, nullptr);
}

}  // namespace

// The user's flags are checked by the handler: either stock-count window may send the count.
void add_article_adjustment_handlers(service::Handlers& handlers) {
  handlers.add("articoli_rettifica::rettifica_massiva_articoli", rettifica_massiva, service::kEveryUser);
}

}  // namespace peer::areas
