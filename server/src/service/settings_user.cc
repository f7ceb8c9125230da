/*
 * Answers three calls with which logged-in users read their profile, replace or remove their
 * picture, and change their password. The handlers take the user from the session's id, not from
 * an argument, and work on the store through the shared database. The two that write check the
 * argument's form first, then that the user still exists, and only then store; failures caught
 * from the store become handler errors. A picture change is announced as an event after it is
 * stored, while a password change is only logged.
 */
#include "service/settings_user.h"

#include <algorithm>
#include <array>
#include <optional>

#include "app/log.h"
#include "auth/text_auth.h"
#include "store/users.h"

namespace peer::service {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Looks at the leading signature only and decodes nothing. The size test comes first so that the
// comparison cannot run past a short input; the eight signature bytes alone are refused, since
// something must follow them.
bool is_png(const Bytes& bytes) {
  return bytes.size() > kPngSignature.size() &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

// The client counts a password's length in UTF-16 code units; so does the peer.
constexpr std::size_t kMinimumPasswordLength = 8;

// Counts from the lead bytes without decoding: "è" is two bytes and gives 1, an emoji of four
// bytes gives 2. Four such emoji therefore reach the minimum of 8.
std::size_t utf16_length(const std::string& text) {
  std::size_t units = 0;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    units += byte >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
  }
  return units;
}

json optional_bytes(const std::optional<Bytes>& bytes) {
  if (!bytes) return {{"variant", "None"}};
  return {{"variant", "Some"}, {"value", json::binary(*bytes)}};
}

Outcome get_profile(CallContext& c) {
  const store::Profile profile = store::users::profile(*c.app.db, c.user.id);
  return Outcome::value(c.endpoint, {{"username", profile.username},
                                     {"nominativo", profile.nominativo},
                                     {"profile_image", optional_bytes(profile.picture)}});
}

// "Some" with bytes stores a picture and "None" removes it. An argument that is not an object
// leaves the variant empty and is refused with the other unknown variants.
Outcome set_profile_image(CallContext& c) {
  const json& argument = c.arguments.at(0);
  const std::string variant = argument.is_object() ? argument.value("variant", std::string()) : std::string();
  std::optional<Bytes> picture;
  if (variant == "Some") {
    const auto it = argument.find("value");
    if (it == argument.end() || !it->is_binary()) {
      return Outcome::error(tavix::ErrorCode::handler, "the profile picture is not a byte sequence");
    }
    picture = Bytes(it->get_binary().begin(), it->get_binary().end());
    if (!is_png(*picture))
      return Outcome::error(tavix::ErrorCode::handler, "L'immagine del profilo non è un PNG.");
  } else if (variant != "None") {
    return Outcome::error(tavix::ErrorCode::handler, "the profile picture argument is not an optional value");
  }
  // The picture's row names the user: a session whose user was deleted meanwhile has none to name.
  if (!store::users::find(*c.app.db, c.user.id))
    return Outcome::error(tavix::ErrorCode::unauthorized, "the session's user no longer exists");
  // An empty optional goes to the store as the removal, so both cases share this one call and its
  // error answer.
  try {
    store::users::set_picture(*c.app.db, c.user.id, picture);
  } catch (const SQLite::Exception& e) {
    return Outcome::error(tavix::ErrorCode::handler,
                          std::string("the picture could not be stored: ") + e.what());
  }
  // Reached only when the store call did not throw, so listeners are not told of a picture that
  // was not stored.
  c.app.events.publish(c.user.id, {"user-profile"});
  if (picture) {
    app::log_line("profile picture stored for user=" + c.user.username + " (" +
                  std::to_string(picture->size()) + " bytes)");
  } else {
    app::log_line("profile picture removed for user=" + c.user.username);
  }
  return Outcome::value(c.endpoint, optional_bytes(picture));
}

Outcome change_password(CallContext& c) {
  const json& current = c.arguments.at(0);
  const json& replacement = c.arguments.at(1);
  if (!current.is_string() || !replacement.is_string()) {
    return Outcome::error(tavix::ErrorCode::handler, "passwords must be texts");
  }
  if (!store::users::find(*c.app.db, c.user.id))
    return Outcome::error(tavix::ErrorCode::unauthorized, "the session's user no longer exists");
  // An empty text would also fail the length test below; testing it first gives it its own
  // message.
  if (replacement.get_ref<const std::string&>().empty()) {
    return Outcome::error(tavix::ErrorCode::handler, "La password non può essere vuota.");
  }
  // The minimum applies to the new password only, so a shorter current one can still be replaced.
  if (utf16_length(replacement.get_ref<const std::string&>()) < kMinimumPasswordLength) {
    return Outcome::error(tavix::ErrorCode::handler, "La nuova password deve contenere almeno 8 caratteri.");
  }
  try {
    // The store is handed the digests of both texts, not the texts. A refusal it throws is logged
    // and its message goes to the client, whereas a database failure gets a separate prefix.
    store::users::change_password(*c.app.db, c.user.id, auth::sha256(current.get_ref<const std::string&>()),
                                  auth::sha256(replacement.get_ref<const std::string&>()));
  } catch (const store::Refusal& r) {
    app::log_line("password change refused for user=" + c.user.username);
    return Outcome::error(tavix::ErrorCode::handler, r.message);
  } catch (const SQLite::Exception& e) {
    return Outcome::error(tavix::ErrorCode::handler,
                          std::string("the password could not be stored: ") + e.what());
  }
  app::log_line("password changed for user=" + c.user.username);
  return Outcome::value(c.endpoint, nullptr);
}

}  // namespace

void add_settings_user_handlers(Handlers& handlers) {
  handlers.add("settings_user::get_profile", get_profile, kEveryUser);
  handlers.add("settings_user::set_profile_image", set_profile_image, kEveryUser);
  handlers.add("settings_user::change_password", change_password, kEveryUser);
}

}  // namespace peer::service
