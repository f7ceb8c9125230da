#include "service/dispatch.h"

#include "flatweave/message.h"
#include "service/tables.h"

namespace peer::service {

Outcome Outcome::error(tavix::ErrorCode code, std::string message) {
  Outcome o;
  o.type = Type::error;
  o.code = code;
  o.message = std::move(message);
  return o;
}

Outcome Outcome::value(const Endpoint& endpoint, const json& result) {
  try {
    Outcome o;
    o.body = flatweave::write_message(endpoint.result, result);
    return o;
  } catch (const flatweave::WriteError& e) {
    return error(tavix::ErrorCode::internal,
                 endpoint.path + " produced a value that does not fit its record: " + e.message);
  }
}

Outcome Outcome::stream(const Endpoint& endpoint, const json& initial, Feed feed) {
  Outcome o = value(endpoint, initial);
  if (o.type == Type::error) return o;
  o.type = Type::stream;
  o.feed = std::move(feed);
  return o;
}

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

bool Handlers::allows(const std::string& path, const app::User& user) const {
  const auto it = permissions_.find(path);
  return it == permissions_.end() || allowed(user, it->second);
}

Outcome Handlers::dispatch(CallContext& context) const {
  const Endpoint& endpoint = context.endpoint;
  // A generated table that a test sets on a path serves it in place of the path's own handler.
  const Endpoint* generated =
      endpoint.kind == EndpointKind::export_stream ? exported_table(context.app, endpoint) : &endpoint;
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
