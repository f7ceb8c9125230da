/*
 * Serves the calls that belong to no single screen: session details, the invalidation stream,
 * error reports, file-server tokens and table exports. Each handler reads its arguments from the
 * CallContext and answers with an Outcome; what outlasts a call (event subscriptions, error
 * reports, file tokens) is kept in the shared app context. The registration functions at the end
 * tie handlers and permissions to their paths, and also declare permissions for data set endpoints
 * that get no handler here.
 */
#include "service/infrastructure.h"

#include <openssl/rand.h>

#include "app/log.h"
#include "auth/text_auth.h"
#include "flatweave/message.h"
#include "service/tables.h"

namespace peer::service {

namespace {

// File-server tokens last one hour, as the client renews them every hour.
constexpr std::int64_t kTokenSeconds = 3600;

// The scales fall back to 3 and 2 when the data set's document does not give them.
Outcome session_info(CallContext& c) {
  const app::DataSet& data = *c.app.data;
  const std::vector<std::uint8_t> bitmap = data.permission_bitmap(c.user);
  const json& doc = data.document();
  return Outcome::value(c.endpoint, {{"id", c.user.id},
                                     {"permissions", json::binary(bitmap)},
                                     {"username", c.user.username},
                                     {"permission_bits", data.permission_bits()},
                                     {"quantity_scale", doc.value("quantity_scale", 3)},
                                     {"quantity_display_scale", doc.value("quantity_display_scale", 2)}});
}

Outcome invalidations(CallContext& c) {
  app::EventBus& bus = c.app.events;
  return Outcome::stream(c.endpoint, nullptr, [&bus](const std::shared_ptr<FeedStream>& stream) {
    const std::uint64_t id = bus.subscribe([stream](const json& event) { stream->push(event); });
    // The subscription holds the stream, so it must be dropped on close or the bus would keep a
    // closed stream alive. Registering this after subscribing also covers a stream that has
    // already closed: the release then runs at once, with a valid id.
    stream->on_close([&bus, id] { bus.unsubscribe(id); });
  });
}

Outcome report_error(CallContext& c) {
  // Cut on a character boundary, so that the kept text stays UTF-8.
  const auto cut = [](const json& value) {
    std::string text = value.get<std::string>();
    if (text.size() <= app::kErrorReportTextBytes) return text;
    std::size_t end = app::kErrorReportTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // If the limit falls inside a two-byte "è" (C3 A8), `end` has moved back from A8 to C3 and the
    // whole letter goes. The ellipsis comes on top, so a cut text can exceed the limit by up to
    // three bytes.
    text.resize(end);
    return text + "…";
  };
  c.app.error_reports.push_back(
      {{"user", c.user.username}, {"message", cut(c.arguments.at(0))}, {"details", cut(c.arguments.at(1))}});
  app::log_line("error report recorded from user=" + c.user.username);
  return Outcome::value(c.endpoint, nullptr);
}

Outcome fileserver_login(CallContext& c) {
  std::uint8_t random[16];
  // RAND_bytes gives 1 only on success; otherwise the buffer cannot be used for a token and the
  // login fails.
  if (RAND_bytes(random, sizeof random) != 1)
    return Outcome::error(tavix::ErrorCode::internal, "no random source");
  const std::int64_t now = c.app.now_ms() / 1000;
  const std::int64_t expires = now + kTokenSeconds;
  // The file service accepts the cookie of a token handed out here until it expires.
  std::erase_if(c.app.file_tokens, [now](const auto& token) { return token.second <= now; });
  // The expiry, in seconds, is part of the token text and also its value in the map. A token made
  // at 1000 expires at 4600: a login at 4599 keeps it, one at 4600 erases it.
  const std::string token = auth::hex(random, sizeof random) + ":" + std::to_string(expires);
  c.app.file_tokens[token] = expires;
  return Outcome::value(c.endpoint, token);
}

Outcome export_table(CallContext& c) {
  // The second argument must be a JSON object, since value() throws on other types; an object
  // without "variant" gives the default.
  const std::string format = c.arguments.at(1).value("variant", std::string());
  return send_export(c, format, c.arguments.at(0));
}

}  // namespace

void add_data_set_permissions(Handlers& handlers) {
  // The shared lookups that selects of many screens read.
  for (const char* path :
       {"general::get_iva_corrente", "general::get_tipi_documento", "general::get_impianti",
        "articoli_select::get_categorie_commerciali", "articoli_select::get_sottocategorie_commerciali",
        "fornitori_select::get_fornitori", "fornitori_select::get_ruoli_referenti"})
    handlers.require(path, kEveryUser);
  // The supplier list page and its export: the page's guard.
  handlers.require("fornitori_main_page::get_fornitori", flag("fornitori.LIST"));
  // Permissions are looked up by exact path, so the export needs its own entry; undeclared, it
  // would be open to every user.
  handlers.require("fornitori_main_page::get_fornitori_export", flag("fornitori.LIST"));
}

// add() and require() both overwrite a path's permission, so for a path named twice the later
// registration counts.
void add_infrastructure_handlers(Handlers& handlers) {
  add_data_set_permissions(handlers);
  handlers.add("general::get_session_info", session_info, kEveryUser);
  handlers.add("events::invalidations", invalidations, kEveryUser);
  handlers.add("utils_error_reporting::report_error", report_error, kEveryUser);
  handlers.add("utils_fileserver::login", fileserver_login, kEveryUser);
  handlers.add("table_exports::export_table", export_table, kEveryUser);
}

}  // namespace peer::service
