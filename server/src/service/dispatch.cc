/*
 * Turns one call into an Outcome. Dispatch first checks the caller's permission, then tries in
 * order a generated table set on the path, the path's own handler, the generic table or table
 * export, and the data set's canned response; the first that answers wins, and a call that none
 * answers gets a handler error. The permission is judged on the flags the store holds at that
 * moment, not on those the session kept. The Outcome makers build on each other: stream() encodes
 * through value(), which goes through written(), so a result that does not fit its record becomes
 * an error in one place.
 */
#include "service/dispatch.h"

#include <optional>
#include <utility>

#include "flatweave/message.h"
#include "service/tables.h"
#include "store/users.h"

namespace peer::service {

Outcome Outcome::error(tavix::ErrorCode code, std::string message) {
  Outcome o;
  o.type = Type::error;
  o.code = code;
  o.message = std::move(message);
  return o;
}

Outcome Outcome::value(const Endpoint& endpoint, const json& result) {
  return written(endpoint, [&] { return flatweave::write_message(endpoint.result, result); });
}

// Only a WriteError becomes an error outcome; other exceptions from `write` pass on to the caller.
Outcome Outcome::written(const Endpoint& endpoint, const std::function<Bytes()>& write) {
  try {
    Outcome o;
    o.body = write();
    return o;
  } catch (const flatweave::WriteError& e) {
    return error(tavix::ErrorCode::internal,
                 endpoint.path + " produced a value that does not fit its record: " + e.message);
  }
}

Outcome Outcome::background(Background work) {
  Outcome o;
  o.type = Type::background;
  o.work = std::move(work);
  return o;
}

Outcome Outcome::stream(const Endpoint& endpoint, const json& initial, Feed feed) {
  Outcome o = value(endpoint, initial);
  // An initial message that does not fit gives an error outcome without the feed, so the feed
  // never starts.
  if (o.type == Type::error) return o;
  o.type = Type::stream;
  o.feed = std::move(feed);
  return o;
}

namespace {

// The user as the store holds them now (as the session knows them when there is no store to ask);
// nullopt once the store no longer knows them.
std::optional<app::User> stored_user(const app::User& user, store::Database* db) {
  // Id 0 is not looked up either: such a user keeps the flags passed in.
  if (db == nullptr || user.id == 0) return user;
  return store::users::find(*db, user.id);
}

}  // namespace

bool allowed(const app::User& user, const Permission& permission) {
  if (permission.any_of.empty()) return true;
  for (const std::string& held : user.permissions) {
    if (held == "*") return true;
    for (const std::string& needed : permission.any_of) {
      if (held == needed) return true;
    }
  }
  return false;
}

// Judges by the flags in `user` as given, with no store lookup, so its answer can differ from
// refusal() once the stored flags have changed.
bool Handlers::allows(const std::string& path, const app::User& user) const {
  const auto it = permissions_.find(path);
  return it == permissions_.end() || allowed(user, it->second);
}

std::optional<std::string> Handlers::refusal(const std::string& path, const app::User& user,
                                             store::Database* db) const {
  const auto it = permissions_.find(path);
  // Paths that are undeclared or need no flag return before the store is asked.
  if (it == permissions_.end() || it->second.any_of.empty()) return std::nullopt;
  const std::optional<app::User> now = stored_user(user, db);
  if (!now) return kNotAllowed;  // the user is gone
  if (allowed(*now, it->second)) return std::nullopt;
  return it->second.refusal.empty() ? kNotAllowed : it->second.refusal;
}

app::User current_user(const app::User& user, store::Database* db) {
  if (std::optional<app::User> now = stored_user(user, db)) return std::move(*now);
  // The id stays, but with no flags left allowed() passes only a permission that asks for none.
  app::User gone = user;
  gone.permissions.clear();
  return gone;
}

app::User current_user(const CallContext& context) {
  return current_user(context.user, context.app.db.get());
}

Outcome Handlers::dispatch(CallContext& context) const {
  const Endpoint& endpoint = context.endpoint;
  if (auto refused = refusal(endpoint.path, context.user, context.app.db.get()))
    return Outcome::error(tavix::ErrorCode::handler, std::move(*refused));
  // A generated table that a test sets on a path serves it in place of the path's own handler.
  const Endpoint* generated =
      endpoint.kind == EndpointKind::export_stream ? exported_table(context.app, endpoint) : &endpoint;
  // The pointer is null when an export has no table behind it. A plain call goes through this
  // block unchanged, even when its path is listed.
  if (generated != nullptr && context.app.generated_tables.count(generated->path) != 0) {
    if (endpoint.kind == EndpointKind::table) {
      if (auto o = serve_table(context)) return std::move(*o);
    }
    if (endpoint.kind == EndpointKind::export_stream) {
      if (auto o = serve_table_export(context)) return std::move(*o);
    }
  }
  if (const auto it = handlers_.find(endpoint.path); it != handlers_.end()) return it->second(context);
  if (endpoint.kind == EndpointKind::table) {
    if (auto o = serve_table(context)) return std::move(*o);
  }
  if (endpoint.kind == EndpointKind::export_stream) {
    if (auto o = serve_table_export(context)) return std::move(*o);
  }
  if (endpoint.kind == EndpointKind::call) {
    if (const json* canned = context.app.data->response_for(endpoint.path))
      return Outcome::value(endpoint, *canned);
  }
  return Outcome::error(tavix::ErrorCode::handler, endpoint.path + " is not served by the demo data set");
}

}  // namespace peer::service
