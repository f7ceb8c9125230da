/*
 * Serves the user table and its export, the user form, the permission tree and the writes on
 * accounts and passwords. Every handler first asks may() for the caller's current flags: the table
 * and its export do so directly, the others through guarded(), which also turns refusals, database
 * errors and malformed JSON into error outcomes. A write then goes through store::users, is
 * logged, and is announced by changed(). That order matters, because a throw from the store skips
 * both the log line and the announcement.
 */
#include "areas/users/handlers.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/log.h"
#include "auth/text_auth.h"
#include "service/sql_table.h"
#include "store/users.h"

namespace peer::areas {

namespace {

using nlohmann::json;
using service::CallContext;
using service::Outcome;

// The manage flag also opens the reads, so its holder does not need the view flag; may() keeps
// that rule.
constexpr const char* kView = "gestione_utenti.VIEW";
constexpr const char* kManage = "gestione_utenti.MANAGE";
constexpr const char* kDomain = "gestione-utenti";

// One description serves both the table and its export, so the two have the same columns. It
// offers no sorts or filters, and rows come in id order.
const service::SqlTable& users_table() {
  static const service::SqlTable table{
      .from = "FROM users u",
      .where = "",
      .columns = {{"row_id", "u.id"},
                  {"allow_global_statistics", "u.allow_global_statistics"},
                  {"username", "u.username"},
                  {"display_name", "u.full_name"}},
      .sorts = {},
      .filters = {},
      .order = "u.id",
  };
  return table;
}

// The flags of the caller as the store holds them now, so that a right taken away counts at once.
bool may(CallContext& c, bool manage) {
  const auto user = store::users::find(*c.app.db, c.user.id);
  // A caller whose account has been deleted meanwhile is refused, even if the session is still
  // open.
  if (!user) return false;
  // For a write (manage true) only kManage counts; for a read either flag is enough.
  return store::users::grants(*user, kManage) || (!manage && store::users::grants(*user, kView));
}

Outcome refused(bool manage) {
  return Outcome::error(tavix::ErrorCode::handler, manage ? "Non hai il permesso di gestire gli utenti."
                                                          : "Non hai il permesso di vedere gli utenti.");
}

// The same list must go to bitmap_names when a form is read and to bitmap_text when one is sent,
// otherwise a bitmap would be mapped to other names than those it was made from.
std::vector<std::string> permission_bits(CallContext& c) {
  std::vector<std::string> out;
  for (const auto& bit : c.app.data->permission_bits()) out.push_back(bit.get<std::string>());
  return out;
}

// Runs f only when the caller holds the right, and returns its outcome. A handler body can
// therefore throw store::Refusal from any depth to answer with its message. Exceptions of types
// not caught here go on to the caller of the handler.
template <typename F>
Outcome guarded(CallContext& c, bool manage, F&& f) {
  if (!may(c, manage)) return refused(manage);
  try {
    return f();
  } catch (const store::Refusal& r) {
    return Outcome::error(tavix::ErrorCode::handler, r.message);
  } catch (const SQLite::Exception& e) {
    return Outcome::error(tavix::ErrorCode::handler,
                          std::string("the users could not be stored: ") + e.what());
  } catch (const json::exception& e) {
    return Outcome::error(tavix::ErrorCode::handler, std::string("malformed user record: ") + e.what());
  }
}

// The range is tested on the 64-bit value because a direct get<std::uint32_t>() would wrap:
// 4294967296 would become user 0 and -1 would become 4294967295. Unsigned values from 2^63 up turn
// negative in the int64 conversion and are refused too. The message is the one for an unknown
// user.
std::uint32_t id_argument(const json& argument) {
  if (!argument.is_number_integer() || argument.get<std::int64_t>() < 0 ||
      argument.get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max())
    throw store::Refusal{"Utente non trovato."};
  return argument.get<std::uint32_t>();
}

// The record of a form: the bitmap mapped back to names. A user that held every flag ("*") and keeps
// every bit keeps "*".
store::UserRecord record_of(CallContext& c, const json& form) {
  store::UserRecord user;
  const json& id = form.at("id");
  // Without the variant "Some" the id is left alone; 0 stands for a user not stored yet, which
  // update_user refuses.
  if (id.value("variant", std::string()) == "Some") user.id = id.at("value").get<std::uint32_t>();
  user.username = form.at("username").get<std::string>();
  user.full_name = form.at("nominativo").get<std::string>();
  user.allow_global_statistics = form.at("allow_statistiche_globali").get<bool>();
  const std::vector<std::string> bits = permission_bits(c);
  user.permissions = store::users::bitmap_names(form.at("permission_bitmap").get<std::string>(), bits);
  // Equal sizes mean that every bit is set. With 12 bits, a stored "*" and all 12 set, "*" is
  // kept; with 11 set, the 11 names replace it. A user who held the 12 names without "*" keeps the
  // names, so saving a form never adds "*".
  if (user.id != 0 && user.permissions.size() == bits.size()) {
    const auto before = store::users::record(*c.app.db, user.id);
    // The conditional makes a temporary vector, which the const reference keeps alive to the end
    // of the block; it is empty when the id is not stored.
    const auto& held = before ? before->permissions : std::vector<std::string>{};
    if (std::find(held.begin(), held.end(), "*") != held.end()) user.permissions = {"*"};
  }
  return user;
}

// A password that is present and not empty, or a refusal.
auth::Digest password_digest(const json& password) {
  // The type is tested first because get_ref throws for anything but a string, and guarded() would
  // then report a malformed record instead of this refusal.
  if (!password.is_string() || password.get_ref<const std::string&>().empty())
    throw store::Refusal{"La password non può essere vuota."};
  return auth::sha256(password.get_ref<const std::string&>());
}

// To be called after the store write has returned, so that listeners are not told of a change that
// was refused.
void changed(CallContext& c, std::vector<std::string> domains) {
  c.app.events.publish(c.user.id, std::move(domains));
}

// Uses may() without guarded(), so an exception from the table service is not reworded here.
Outcome get_users_table(CallContext& c) {
  if (!may(c, false)) return refused(false);
  return service::sql_table_stream(c, c.app.db->sql(), users_table());
}

Outcome get_users_table_export(CallContext& c) {
  if (!may(c, false)) return refused(false);
  return service::sql_table_export(c, c.app.db->sql(), users_table());
}

// The reply has the keys that record_of reads, so the form can come back through update_user. The
// password goes out as "None" whatever is stored.
Outcome get_user(CallContext& c) {
  return guarded(c, false, [&] {
    const auto user = store::users::record(*c.app.db, id_argument(c.arguments.at(0)));
    if (!user) throw store::Refusal{"Utente non trovato."};
    return Outcome::value(
        c.endpoint, {{"id", {{"variant", "Some"}, {"value", user->id}}},
                     {"allow_statistiche_globali", user->allow_global_statistics},
                     {"username", user->username},
                     {"nominativo", user->full_name},
                     {"permission_bitmap", store::users::bitmap_text(user->permissions, permission_bits(c))},
                     {"password", {{"variant", "None"}}}});
  });
}

// The tree is sent as a flat list in which each node names its parent, and a node without one
// carries "None". The view flag is enough to read it.
Outcome get_permissions(CallContext& c) {
  return guarded(c, false, [&] {
    json nodes = json::array();
    for (const store::PermissionNode& node : store::users::permission_tree(*c.app.db)) {
      nodes.push_back({{"id", node.id},
                       {"parent", node.parent ? json{{"variant", "Some"}, {"value", *node.parent}}
                                              : json{{"variant", "None"}}},
                       {"label", node.label},
                       {"value", node.value}});
    }
    return Outcome::value(c.endpoint, nodes);
  });
}

Outcome insert_user(CallContext& c) {
  return guarded(c, true, [&] {
    const json& form = c.arguments.at(0);
    store::UserRecord user = record_of(c, form);
    // An absent password is refused here and an empty one in password_digest, with the same text.
    // The form is read first, so a malformed record is reported before a missing password.
    const json& password = form.at("password");
    if (password.value("variant", std::string()) != "Some")
      throw store::Refusal{"La password non può essere vuota."};
    const std::uint32_t id =
        store::users::insert(*c.app.db, std::move(user), password_digest(password.at("value")));
    app::log_line("user id=" + std::to_string(id) + " created by user=" + c.user.username);
    changed(c, {kDomain});
    return Outcome::value(c.endpoint, nullptr);
  });
}

// Any password in the form is not read; update_password is the way to change one.
Outcome update_user(CallContext& c) {
  return guarded(c, true, [&] {
    store::UserRecord user = record_of(c, c.arguments.at(0));
    if (user.id == 0) throw store::Refusal{"Utente non trovato."};
    // The names are compared as stored before and after the update, so the first read must come
    // before it. A change of permissions alone announces only kDomain; a new username or full name
    // adds "user-profile".
    const auto before = store::users::record(*c.app.db, user.id);
    store::users::update(*c.app.db, user);
    const auto after = store::users::record(*c.app.db, user.id);
    app::log_line("user id=" + std::to_string(user.id) + " changed by user=" + c.user.username);
    const bool renamed =
        before && after && (before->full_name != after->full_name || before->username != after->username);
    changed(c,
            renamed ? std::vector<std::string>{kDomain, "user-profile"} : std::vector<std::string>{kDomain});
    return Outcome::value(c.endpoint, nullptr);
  });
}

// The second argument is the bare password string, not the "Some"/"None" object of the insert
// form. The id is checked first, so with both wrong the answer is about the user.
Outcome update_password(CallContext& c) {
  return guarded(c, true, [&] {
    const std::uint32_t id = id_argument(c.arguments.at(0));
    store::users::set_password(*c.app.db, id, password_digest(c.arguments.at(1)));
    app::log_line("password of user id=" + std::to_string(id) + " set by user=" + c.user.username);
    changed(c, {kDomain});
    return Outcome::value(c.endpoint, nullptr);
  });
}

Outcome delete_user(CallContext& c) {
  return guarded(c, true, [&] {
    const std::uint32_t id = id_argument(c.arguments.at(0));
    // The store gets the caller's id beside the target's. If it refuses by throwing
    // store::Refusal, guarded() returns the message and nothing is logged or announced.
    store::users::remove(*c.app.db, id, c.user.id);
    app::log_line("user id=" + std::to_string(id) + " deleted by user=" + c.user.username);
    changed(c, {kDomain});
    return Outcome::value(c.endpoint, nullptr);
  });
}

}  // namespace

// Each handler checks its user's flags itself (a read needs fewer than a write), so none is given at
// registration.
void add_users_handlers(service::Handlers& handlers) {
  // kEveryUser lets any user reach these functions, so a handler added here must call may() or
  // guarded() itself.
  handlers.add("gestione_utenti::get_users_table", get_users_table, service::kEveryUser);
  handlers.add("gestione_utenti::get_users_table_export", get_users_table_export, service::kEveryUser);
  handlers.add("gestione_utenti::get_user", get_user, service::kEveryUser);
  handlers.add("gestione_utenti::get_permissions", get_permissions, service::kEveryUser);
  handlers.add("gestione_utenti::insert_user", insert_user, service::kEveryUser);
  handlers.add("gestione_utenti::update_user", update_user, service::kEveryUser);
  handlers.add("gestione_utenti::update_password", update_password, service::kEveryUser);
  handlers.add("gestione_utenti::delete_user", delete_user, service::kEveryUser);
}

}  // namespace peer::areas
