/*
 * Checks what users can do with their own settings: read the profile, set or remove the picture,
 * and change the password. The fixture's tests dispatch to the handlers directly, with a call
 * context for a named demo user, and decode replies with the endpoint's result layout. The last
 * test goes through a session instead, so arguments and replies travel as frames and the log can
 * be searched for secrets. Writes are followed by reads, often of a second user as well, to show
 * that nobody else changed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/log.h"
#include "auth/text_auth.h"
#include "service/settings_user.h"
#include "session_harness.h"

namespace peer::testing {
namespace {

using nlohmann::json;
using tavix::ErrorCode;
using tavix::FrameKind;
using Bytes = std::vector<std::uint8_t>;

// The smallest thing the handler takes for a picture: the PNG signature and a few bytes.
const Bytes kPicture{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

// Loaded once and kept for the whole run, so endpoint references taken from it stay valid in every
// test.
const service::Catalog& service_catalog() {
  static const auto catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  return *catalog;
}

// Optional values travel as variant objects. The same bytes without this wrapper are one of the
// refused cases below.
json some(const Bytes& bytes) { return {{"variant", "Some"}, {"value", json::binary(bytes)}}; }
const json kNone = {{"variant", "None"}};

// Calls the handlers directly, with the service's own endpoints and the demo data set.
class SettingsUser : public ::testing::Test {
 protected:
  SettingsUser() {
    load_demo(context);
    service::add_settings_user_handlers(handlers);
  }

  // The outcome of one call as the user; a value is read back with the endpoint's result layout.
  service::Outcome call(const std::string& username, const std::string& path,
                        const std::vector<json>& args = {}) {
    // The user is looked up afresh for each call, so a call sees what the one before it stored.
    // The name must exist, because the result is dereferenced unchecked.
    const app::User user = *store::users::find(*context.db, username);
    service::CallContext c{*service_catalog().find(path), args, user, context, 4194304};
    return handlers.dispatch(c);
  }

  json value(const std::string& username, const std::string& path, const std::vector<json>& args = {}) {
    const service::Outcome o = call(username, path, args);
    // EXPECT is needed here, because ASSERT leaves the function without a value and this one
    // returns json.
    EXPECT_EQ(o.type, service::Outcome::Type::value) << o.message;
    const auto r = flatweave::read_message(o.body, service_catalog().find(path)->result);
    EXPECT_TRUE(r.ok) << r.error.message;
    return r.value;
  }

  json profile(const std::string& username) { return value(username, "settings_user::get_profile"); }

  app::Context context;
  service::Handlers handlers;
};

TEST_F(SettingsUser, DemoProfiles) {
  const json admin = profile("admin");
  EXPECT_EQ(admin["username"], "admin");
  EXPECT_EQ(admin["nominativo"], "");
  EXPECT_EQ(admin["profile_image"], kNone);

  const json magazzino = profile("magazzino");
  EXPECT_EQ(magazzino["username"], "magazzino");
  EXPECT_EQ(magazzino["nominativo"], "Magazzino Centrale");
  ASSERT_EQ(magazzino["profile_image"]["variant"], "Some");
  const auto& png = magazzino["profile_image"]["value"].get_binary();
  // Guards the comparison below, which reads eight bytes and would run past the end of a shorter
  // picture.
  ASSERT_GT(png.size(), 8u);
  EXPECT_TRUE(std::equal(kPicture.begin(), kPicture.begin() + 8, png.begin()));

  // A user the profiles do not list has an empty one.
  EXPECT_EQ(profile("ospite"), json({{"username", "ospite"}, {"nominativo", ""}, {"profile_image", kNone}}));
}

TEST_F(SettingsUser, PictureIsStoredPerUserAndRemovedWithNone) {
  // The call answers with the picture as stored, so the reply and the later profile have to agree.
  EXPECT_EQ(value("admin", "settings_user::set_profile_image", {some(kPicture)}), some(kPicture));
  EXPECT_EQ(profile("admin")["profile_image"], some(kPicture));
  // Another user's picture is untouched.
  const json magazzino = profile("magazzino")["profile_image"];
  // A picture stored without regard to the user would show up here. The value is also kept for the
  // check after the reset.
  EXPECT_NE(magazzino, some(kPicture));

  // None clears only this user's picture: the name stays, and so does the picture admin has just
  // set.
  EXPECT_EQ(value("magazzino", "settings_user::set_profile_image", {kNone}), kNone);
  EXPECT_EQ(profile("magazzino")["profile_image"], kNone);
  EXPECT_EQ(profile("magazzino")["nominativo"], "Magazzino Centrale");
  EXPECT_EQ(profile("admin")["profile_image"], some(kPicture));

  // A reset of the store brings back the pictures it started with.
  context.db->restore_seed();
  // At this point admin has a picture it did not start with and magazzino lacks the one it did, so
  // the reset is seen both removing and restoring.
  EXPECT_EQ(profile("admin")["profile_image"], kNone);
  EXPECT_EQ(profile("magazzino")["profile_image"], magazzino);
}

// One refused argument. The name becomes part of the test's name, so it must be unique and use
// only letters, digits and underscores.
struct BadPicture {
  const char* name;
  json argument;
};

class SettingsUserRefuses : public SettingsUser, public ::testing::WithParamInterface<BadPicture> {};

TEST_P(SettingsUserRefuses, PictureThatIsNotAPngAndKeepsTheStoredOne) {
  // This user starts with a picture, so a refused call that cleared or replaced it would be
  // noticed. For admin, who has none, a clearing would go unseen.
  const json before = profile("magazzino")["profile_image"];
  const service::Outcome o = call("magazzino", "settings_user::set_profile_image", {GetParam().argument});
  EXPECT_EQ(o.type, service::Outcome::Type::error);
  EXPECT_EQ(o.code, ErrorCode::handler);
  EXPECT_FALSE(o.message.empty());
  EXPECT_EQ(profile("magazzino")["profile_image"], before);
}

// The 16 bytes of kPicture are accepted while its first 8 alone are refused, so a signature with
// nothing after it is not enough. The last case has good bytes but lacks the variant wrapper.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsUserRefuses,
    ::testing::Values(BadPicture{"empty", some({})},
                      BadPicture{"jpeg", some({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F'})},
                      BadPicture{"signature_only", some(Bytes(kPicture.begin(), kPicture.begin() + 8))},
                      BadPicture{"not_optional", json::binary(kPicture)}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A session outlives its user: another client's delete leaves it a user the store no longer holds.
TEST_F(SettingsUser, PictureOfAUserDeletedMeanwhileIsRefused) {
  // Copied before the delete, this is the user an open session would still hold. The call helper
  // does not work afterwards, because it looks the name up and dereferences the result.
  const app::User gone = *store::users::find(*context.db, "ospite");
  store::users::remove(*context.db, gone.id, store::users::find(*context.db, "admin")->id);
  // Removing a picture is a write too, so None has to be refused just like a new picture.
  for (const json& picture : {some(kPicture), kNone}) {
    service::CallContext c{
        *service_catalog().find("settings_user::set_profile_image"), {picture}, gone, context, 4194304};
    const service::Outcome o = handlers.dispatch(c);
    EXPECT_EQ(o.type, service::Outcome::Type::error) << picture.dump();
    // This code differs from the one for a bad picture, so the caller can tell a vanished user
    // from a wrong argument.
    EXPECT_EQ(o.code, ErrorCode::unauthorized) << picture.dump();
  }
}

TEST_F(SettingsUser, PasswordChangeChecksTheCurrentOneAndReplacesTheDigest) {
  const auth::Digest original = store::users::find(*context.db, "admin")->digest;
  const service::Outcome wrong =
      call("admin", "settings_user::change_password", {"non-questa", "nuova-password-1"});
  EXPECT_EQ(wrong.type, service::Outcome::Type::error);
  EXPECT_EQ(wrong.code, ErrorCode::handler);
  EXPECT_EQ(store::users::find(*context.db, "admin")->digest, original);

  // A successful change has no result to give, which reads back as null.
  EXPECT_EQ(value("admin", "settings_user::change_password", {kAdminPassword, "nuova-password-1"}), nullptr);
  EXPECT_EQ(store::users::find(*context.db, "admin")->digest, auth::sha256("nuova-password-1"));
  // The login checks the new digest: the old password no longer opens a session.
  const std::int64_t now = 1'700'000'000'000;
  // Reads the store at each login, so it follows the password changes. An unknown name gives no
  // digest.
  const auto lookup = [&](std::string_view name) -> std::optional<auth::Digest> {
    const auto user = store::users::find(*context.db, name);
    return user ? std::optional(user->digest) : std::nullopt;
  };
  // The message is stamped and checked with the same now, so the clock cannot cause a refusal and
  // only the password decides the answer.
  const auto login = [&](const std::string& password) {
    return auth::check_message(auth::make_message(now / auth::kHourMs, auth::sha256(password), "admin"), now,
                               lookup)
        .text;
  };
  EXPECT_EQ(login("nuova-password-1"), "OK");
  EXPECT_EQ(login(kAdminPassword), "ERR_CLIENT_WRONG_LOGIN");

  // A second change in the same session needs the password set by the first.
  EXPECT_EQ(call("admin", "settings_user::change_password", {kAdminPassword, "altra-password"}).type,
            service::Outcome::Type::error);
  EXPECT_EQ(value("admin", "settings_user::change_password", {"nuova-password-1", "altra-password"}),
            nullptr);
  EXPECT_EQ(store::users::find(*context.db, "admin")->digest, auth::sha256("altra-password"));
  // Only that user changed.
  EXPECT_EQ(store::users::find(*context.db, "magazzino")->digest, auth::sha256("magazzino-demo"));
}

TEST_F(SettingsUser, PasswordChangeRefusesAnEmptyNewOneAndKeepsTheDigest) {
  const auth::Digest original = store::users::find(*context.db, "admin")->digest;
  // The current password is right, so the refusal can only come from the empty new one.
  const service::Outcome empty = call("admin", "settings_user::change_password", {kAdminPassword, ""});
  EXPECT_EQ(empty.type, service::Outcome::Type::error);
  EXPECT_EQ(empty.code, ErrorCode::handler);
  EXPECT_EQ(empty.message, "La password non può essere vuota.");
  EXPECT_EQ(store::users::find(*context.db, "admin")->digest, original);
}

// The code is the first four bytes of an error frame's body, taken in the host's byte order. The
// body must be at least that long, as its size is not checked here.
std::uint32_t error_code(const Sent& s) {
  std::uint32_t code = 0;
  std::memcpy(&code, s.body.data(), 4);
  return code;
}

// Over a session: the arguments as the client writes them, and nothing secret in the log.
TEST(SettingsUserSession, AnswersOverTheWireAndLogsNoPassword) {
  SessionHarness h;
  // The catalog is replaced before start and manifest, since the session, the routes and the
  // fingerprint in the hello must all come from the same one.
  h.context.catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  service::add_settings_user_handlers(h.handlers);
  std::string logged;
  // The newline after each entry keeps the end of one and the start of the next from joining into
  // a false match.
  app::set_log_sink([&](std::string_view line) { logged.append(line).push_back('\n'); });
  h.start("magazzino");
  h.hello(h.manifest());
  // Taking the acknowledgement also removes it, so the size checks below count only the replies to
  // calls.
  ASSERT_EQ(h.take().at(0).header.kind, FrameKind::hello_ack);

  const auto& image = h.endpoint("settings_user::set_profile_image");
  h.call(image.path, request_id(1, 1), {flatweave::write_message(image.arguments[0], some(kPicture))});
  auto sent = h.take();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].header.kind, FrameKind::response);
  EXPECT_EQ(flatweave::read_message(sent[0].body, image.result).value, some(kPicture));

  const auto& get = h.endpoint("settings_user::get_profile");
  h.call(get.path, request_id(2, 1));
  sent = h.take();
  ASSERT_EQ(sent.size(), 1u);
  const json got = flatweave::read_message(sent[0].body, get.result).value;
  EXPECT_EQ(got["profile_image"], some(kPicture));
  EXPECT_EQ(got["nominativo"], "Magazzino Centrale");

  const auto& change = h.endpoint("settings_user::change_password");
  // Returns only the frames that answer this call, because earlier ones were already taken. Each
  // call uses its own slot to keep the request ids distinct.
  const auto password_call = [&](std::uint32_t slot, const std::string& current, const std::string& next) {
    h.call(change.path, request_id(slot, 1),
           {flatweave::write_message(change.arguments[0], current),
            flatweave::write_message(change.arguments[1], next)});
    return h.take();
  };
  // The failed attempt goes first, while the demo password still holds, so the log search also
  // covers a password that was refused.
  sent = password_call(3, "sbagliata-123", "segreto-nuovo");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header.kind, FrameKind::error);
  EXPECT_EQ(error_code(sent[0]), static_cast<std::uint32_t>(ErrorCode::handler));
  sent = password_call(4, "magazzino-demo", "segreto-nuovo");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header.kind, FrameKind::response);
  app::set_log_sink({});

  // Shows that the log was really captured. With an empty one, the searches below would pass
  // without proving anything.
  EXPECT_NE(logged.find("user=magazzino"), std::string::npos);
  const auth::Digest digest = auth::sha256("segreto-nuovo");
  // The digest is on the list because a login message is made from it rather than from the
  // password, so it has to stay out of the log as well.
  for (const std::string& secret : {std::string("magazzino-demo"), std::string("sbagliata-123"),
                                    std::string("segreto-nuovo"), auth::hex(digest.data(), digest.size())}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace peer::testing
