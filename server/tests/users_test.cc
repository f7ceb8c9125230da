/*
 * Runs the user management and own-settings handlers in process, with no socket between test and
 * handler. A call looks up an endpoint of the generated catalog by its path, reads the acting user
 * from an in-memory store seeded with the demo data and dispatches to the handler. The tests then
 * check the reply, the rows left in the store and the events published. Permissions are compared
 * as strings with one 0 or 1 per named bit, so the bitmap of a form can be set against the one a
 * new login would get.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "areas/users/handlers.h"
#include "auth/text_auth.h"
#include "flatweave/message.h"
#include "service/settings_user.h"
#include "store/users.h"
#include "test_catalog.h"

namespace peer::testing {
namespace {

using nlohmann::json;
using tavix::ErrorCode;

// Loaded on the first call and then shared by the tests of the process; the static local keeps the
// returned reference valid.
const service::Catalog& service_catalog() {
  static const auto catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  return *catalog;
}

// Optional values travel as tagged objects, so an absent one is this object and not a JSON null.
const json kNone = {{"variant", "None"}};
json some(const json& value) { return {{"variant", "Some"}, {"value", value}}; }

// A form as the user popup sends it.
json form(std::optional<std::uint32_t> id, const std::string& username, const std::string& name,
          const std::string& bitmap, const json& password = kNone, bool statistics = false) {
  // Without an id the form describes a new user, as insert_user takes it; update_user finds its
  // target by the id.
  return {{"id", id ? some(*id) : kNone}, {"allow_statistiche_globali", statistics},
          {"username", username},         {"nominativo", name},
          {"permission_bitmap", bitmap},  {"password", password}};
}

// GoogleTest builds a new fixture for each test, so a test starts from the untouched demo data
// with no events recorded, and changes made by one test can't reach another.
class Users : public ::testing::Test {
 protected:
  Users() {
    load_demo(context);
    areas::add_users_handlers(handlers);
    service::add_settings_user_handlers(handlers);
    context.events.subscribe([this](const json& event) { events.push_back(event); });
    // The position in this list is the bit number: bits[i] names bit i, and the list's size is the
    // length of a full bitmap string.
    for (const auto& bit : context.data->permission_bits()) bits.push_back(bit.get<std::string>());
  }

  service::Outcome call(const std::string& username, const std::string& path, const std::vector<json>& args) {
    // The user is read again for each call, so permissions changed by an earlier call apply to the
    // next one. The name must exist in the store, since the result is dereferenced unchecked.
    const app::User user = *store::users::find(*context.db, username);
    service::CallContext c{*service_catalog().find(path), args, user, context, 4194304};
    return handlers.dispatch(c);
  }

  // For calls that should succeed: adds the module prefix to the path and decodes the body by the
  // endpoint's declared result type. Tests that expect a refusal, or use another module, go
  // through call() with the full path.
  json value(const std::string& username, const std::string& path, const std::vector<json>& args = {}) {
    const service::Outcome o = call(username, "gestione_utenti::" + path, args);
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value. A failed call is reported here and gives a null JSON.
    EXPECT_EQ(o.type, service::Outcome::Type::value) << o.message;
    if (o.type != service::Outcome::Type::value) return nullptr;
    const auto r =
        flatweave::read_message(o.body, service_catalog().find("gestione_utenti::" + path)->result);
    EXPECT_TRUE(r.ok) << r.error.message;
    return r.value;
  }

  // The bitmap of a new session of the user: what the login would give.
  std::string session_bitmap(const std::string& username) {
    const auto user = store::users::find(*context.db, username);
    // This text can't equal a string of 0 and 1, so a missing user shows up as a failed
    // comparison.
    if (!user) return "no such user";
    const std::vector<std::uint8_t> bytes = context.data->permission_bitmap(*user);
    std::string out;
    // Bits are packed lowest first within each byte: bit 43 is in byte 5 (43 >> 3) at position 3
    // (43 & 7).
    for (std::size_t i = 0; i < bits.size(); ++i)
      out.push_back(((bytes[i >> 3] >> (i & 7)) & 1) != 0 ? '1' : '0');
    return out;
  }

  // Turns bit numbers into a bitmap string of full length: {1, 2} gives 0110 and then zeros. The
  // numbers must be below bits.size(), as the write is unchecked.
  std::string bitmap_of(const std::vector<std::size_t>& set) const {
    std::string out(bits.size(), '0');
    for (const std::size_t i : set) out[i] = '1';
    return out;
  }

  std::uint32_t user_count() { return context.db->sql().execAndGet("SELECT count(*) FROM users").getUInt(); }

  app::Context context;
  service::Handlers handlers;
  // Events in the order they were published; tests rely on the count as well as on the last entry.
  std::vector<json> events;
  std::vector<std::string> bits;
};

TEST_F(Users, GetUserBuildsTheBitmapFromTheNamesAndSendsNoPassword) {
  const json magazzino = value("admin", "get_user", {2});
  EXPECT_EQ(magazzino["id"], some(2));
  EXPECT_EQ(magazzino["username"], "magazzino");
  EXPECT_EQ(magazzino["nominativo"], "Magazzino Centrale");
  EXPECT_EQ(magazzino["allow_statistiche_globali"], true);
  EXPECT_EQ(magazzino["password"], kNone);
  // Two separate paths must agree here: the bitmap the endpoint puts in the form and the one
  // computed for a session.
  EXPECT_EQ(magazzino["permission_bitmap"], session_bitmap("magazzino"));
  // Comparing whole strings fixes the length too, so a bitmap that is too short or too long fails
  // even when its characters are right.
  EXPECT_EQ(value("admin", "get_user", {1})["permission_bitmap"], std::string(bits.size(), '1'));
  EXPECT_EQ(value("admin", "get_user", {3})["permission_bitmap"], std::string(bits.size(), '0'));
}

TEST_F(Users, PermissionTreeCarriesTheBitsOfTheSessionAndTheServersOddities) {
  const json nodes = value("revisore", "get_permissions");
  ASSERT_TRUE(nodes.is_array());
  std::vector<bool> seen(bits.size(), false);
  std::set<std::uint32_t> ids;
  // The ids are gathered in a pass of their own, so that a child listed before its parent isn't
  // taken for an orphan.
  for (const json& node : nodes) ids.insert(node["id"].get<std::uint32_t>());
  bool orphan = false;
  bool x12 = false;
  for (const json& node : nodes) {
    const std::string v = node["value"].get<std::string>();
    // This value is set aside first because std::stoul would throw on it. An empty value marks a
    // node without a bit, and a number past the named bits makes at() throw and fails the test.
    if (v == "x12")
      x12 = true;
    else if (!v.empty())
      seen.at(std::stoul(v)) = true;
    if (node["parent"]["variant"] == "Some" && ids.count(node["parent"]["value"].get<std::uint32_t>()) == 0)
      orphan = true;
  }
  // The tree must contain a node whose parent id is not in the list, and one whose value is no
  // number; a tree without them fails.
  EXPECT_TRUE(orphan);
  EXPECT_TRUE(x12);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << "every bit has a node";
}

// Follows one user through insert, update, password change and deletion. The steps build on each
// other, so their order matters.
TEST_F(Users, InsertedAndUpdatedUsersLogInWithExactlyTheirBits) {
  // Bits 0 and 5 share the first byte and 43 falls in the sixth, so a mistake in byte or bit order
  // would show.
  const std::string granted = bitmap_of({0, 5, 43});
  value("utenti", "insert_user",
        {form(std::nullopt, " nuovo.utente ", "Nuovo Utente", granted, some("segreta-1"))});
  // The form sent the name with blanks around it; finding it without them shows that it is trimmed
  // before it is stored.
  const auto user = store::users::find(*context.db, "nuovo.utente");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->digest, auth::sha256("segreta-1"));
  EXPECT_EQ(session_bitmap("nuovo.utente"), granted);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events.back()["domains"], json({"gestione-utenti"}));
  // 5 is the id of utenti, the user who makes the call, not of the user created.
  EXPECT_EQ(events.back()["actor_user_id"], 5);

  // A longer bitmap than the names keeps only the named bits; the statistics flag and name change.
  const std::string changed = bitmap_of({1, 2});
  value("utenti", "update_user",
        {form(user->id, "nuovo.utente", "Nome Nuovo", changed + "111", kNone, true)});
  EXPECT_EQ(session_bitmap("nuovo.utente"), changed);
  const json read = value("utenti", "get_user", {user->id});
  EXPECT_EQ(read["nominativo"], "Nome Nuovo");
  EXPECT_EQ(read["allow_statistiche_globali"], true);
  // An update also touches the profile domain, because the display name is part of the profile.
  EXPECT_EQ(events.back()["domains"], json({"gestione-utenti", "user-profile"}));
  // The password stays what it was.
  EXPECT_EQ(store::users::find(*context.db, "nuovo.utente")->digest, auth::sha256("segreta-1"));

  value("utenti", "update_password", {user->id, "altra"});
  EXPECT_EQ(store::users::find(*context.db, "nuovo.utente")->digest, auth::sha256("altra"));

  value("utenti", "delete_user", {user->id});
  EXPECT_FALSE(store::users::find(*context.db, "nuovo.utente"));
  // The permission rows are counted directly: looking up the deleted user finds nothing and so
  // couldn't reveal rows left behind.
  EXPECT_EQ(
      context.db->sql()
          .execAndGet("SELECT count(*) FROM user_permissions WHERE user_id = " + std::to_string(user->id))
          .getInt(),
      0);
  // One event for each of the four writes; the reads in between add none.
  EXPECT_EQ(events.size(), 4u);
}

// A bitmap with all bits set is stored as the single entry * and not as a list of names. Sending
// fewer bits later must replace that entry, or the user would keep everything.
TEST_F(Users, AnAdministratorWithEveryBitKeepsEveryFlag) {
  value("utenti", "update_user", {form(1, "admin", "Amministratore", std::string(bits.size(), '1'))});
  EXPECT_EQ(store::users::find(*context.db, "admin")->permissions, std::vector<std::string>{"*"});
  value("utenti", "update_user", {form(1, "admin", "Amministratore", bitmap_of({3}))});
  EXPECT_EQ(store::users::find(*context.db, "admin")->permissions, std::vector<std::string>{bits[3]});
}

// One refused call. The name becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores; the path is the full one, module included.
struct Refused {
  const char* name;
  const char* user;
  const char* path;
  std::vector<json> arguments;
  const char* message;
};

class UsersRefuse : public Users, public ::testing::WithParamInterface<Refused> {};

TEST_P(UsersRefuse, WithAnItalianMessageAndChangesNothing) {
  const Refused& p = GetParam();
  const std::uint32_t before = user_count();
  // User 2 is the target of many of the cases, so its record is taken before the call and compared
  // afterwards. The user count catches a stray insert or delete.
  const auto magazzino = store::users::record(*context.db, 2);
  const service::Outcome o = call(p.user, p.path, p.arguments);
  ASSERT_EQ(o.type, service::Outcome::Type::error);
  EXPECT_EQ(o.code, ErrorCode::handler);
  EXPECT_EQ(o.message, p.message);
  EXPECT_EQ(user_count(), before);
  const auto after = store::users::record(*context.db, 2);
  EXPECT_EQ(after->username, magazzino->username);
  EXPECT_EQ(after->permissions, magazzino->permissions);
  EXPECT_EQ(store::users::find(*context.db, "magazzino")->digest, auth::sha256("magazzino-demo"));
  // A refused call must not announce a change either.
  EXPECT_TRUE(events.empty());
}

// A fixed length, because the cases are built outside the fixture, where the number of named bits
// isn't known.
const std::string kZeros(100, '0');

// Several cases sit right at a limit: the short password has 7 characters where 8 are needed, and
// the taken names differ from the stored ones just in case. The revisore cases cover a user who
// may read but not write, the ospite case one who may not even read.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsersRefuse,
    ::testing::Values(
        Refused{"blank_username",
                "utenti",
                "gestione_utenti::insert_user",
                {form(std::nullopt, "  ", "Nome", kZeros, some("x"))},
                "Lo username non può essere vuoto."},
        Refused{"blank_name",
                "utenti",
                "gestione_utenti::update_user",
                {form(2, "magazzino", " ", kZeros)},
                "Il nominativo non può essere vuoto."},
        Refused{"taken_without_case",
                "utenti",
                "gestione_utenti::insert_user",
                {form(std::nullopt, "MAGAZZINO", "Altro", kZeros, some("x"))},
                "Username già in uso."},
        Refused{"taken_by_another",
                "utenti",
                "gestione_utenti::update_user",
                {form(2, "Admin", "M", kZeros)},
                "Username già in uso."},
        Refused{"unknown_id",
                "utenti",
                "gestione_utenti::update_user",
                {form(9999, "nessuno", "N", kZeros)},
                "Utente non trovato."},
        Refused{"bitmap_characters",
                "utenti",
                "gestione_utenti::update_user",
                {form(2, "magazzino", "M", "10x1")},
                "I permessi possono contenere solo i caratteri 0 e 1."},
        Refused{"empty_password",
                "utenti",
                "gestione_utenti::insert_user",
                {form(std::nullopt, "vuoto", "Vuoto", kZeros, some(""))},
                "La password non può essere vuota."},
        Refused{"no_password",
                "utenti",
                "gestione_utenti::insert_user",
                {form(std::nullopt, "vuoto", "Vuoto", kZeros)},
                "La password non può essere vuota."},
        Refused{"empty_password_set",
                "utenti",
                "gestione_utenti::update_password",
                {2, ""},
                "La password non può essere vuota."},
        Refused{"password_of_nobody",
                "utenti",
                "gestione_utenti::update_password",
                {9999, "x"},
                "Utente non trovato."},
        Refused{"delete_oneself",
                "utenti",
                "gestione_utenti::delete_user",
                {5},
                "Non puoi eliminare il tuo utente."},
        Refused{"delete_unknown", "utenti", "gestione_utenti::delete_user", {9999}, "Utente non trovato."},
        Refused{"viewer_writes",
                "revisore",
                "gestione_utenti::delete_user",
                {2},
                "Non hai il permesso di gestire gli utenti."},
        Refused{"viewer_sets_password",
                "revisore",
                "gestione_utenti::update_password",
                {2, "x"},
                "Non hai il permesso di gestire gli utenti."},
        Refused{"stranger_reads",
                "ospite",
                "gestione_utenti::get_user",
                {2},
                "Non hai il permesso di vedere gli utenti."},
        Refused{"short_own_password",
                "magazzino",
                "settings_user::change_password",
                {"magazzino-demo", "1234567"},
                "La nuova password deve contenere almeno 8 caratteri."},
        Refused{"own_picture_not_png",
                "magazzino",
                "settings_user::set_profile_image",
                {some(json::binary({1, 2, 3}))},
                "L'immagine del profilo non è un PNG."}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Counted as code points this password would have length 4 and be refused, so success shows which
// unit the minimum of 8 applies to.
TEST_F(Users, OwnPasswordLengthCountsUtf16Units) {
  // Four characters outside the basic plane are eight UTF-16 units.
  const service::Outcome o = call("magazzino", "settings_user::change_password", {"magazzino-demo", "😀😀😀😀"});
  EXPECT_EQ(o.type, service::Outcome::Type::value) << o.message;
  EXPECT_EQ(store::users::find(*context.db, "magazzino")->digest, auth::sha256("😀😀😀😀"));
}

TEST_F(Users, APictureAnnouncesTheProfileAndTheProfileFollowsARename) {
  // The eight signature bytes of a PNG and the length of its first chunk, with no image behind
  // them: enough to be accepted as a picture.
  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  const service::Outcome o = call("ospite", "settings_user::set_profile_image", {some(json::binary(png))});
  ASSERT_EQ(o.type, service::Outcome::Type::value) << o.message;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events.back()["domains"], json({"user-profile"}));
  // The form carries no picture, so this update must change the name in the profile and leave the
  // stored image alone.
  value("admin", "update_user", {form(3, "ospite", "Ospite Gentile", kZeros)});
  const store::Profile profile = store::users::profile(*context.db, 3);
  EXPECT_EQ(profile.nominativo, "Ospite Gentile");
  EXPECT_EQ(profile.picture, png);
}

}  // namespace
}  // namespace peer::testing
