#include "service/settings_user.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <optional>

#include "app/log.h"
#include "auth/text_auth.h"

namespace peer::service {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool is_png(const Bytes& bytes) {
  return bytes.size() > kPngSignature.size() &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

// The stored picture of a profile entry: binary once set by a call, a list of byte values as the
// data set's JSON form writes it. False when the entry holds something else.
bool stored_picture(const json& entry, std::optional<Bytes>& picture) {
  picture.reset();
  const auto it = entry.find("profile_image");
  if (it == entry.end() || it->is_null()) return true;
  if (it->is_binary()) {
    picture = Bytes(it->get_binary().begin(), it->get_binary().end());
    return true;
  }
  if (!it->is_array()) return false;
  Bytes bytes;
  bytes.reserve(it->size());
  for (const json& b : *it) {
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return false;
    bytes.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
  }
  picture = std::move(bytes);
  return true;
}

json optional_bytes(const std::optional<Bytes>& bytes) {
  if (!bytes) return {{"variant", "None"}};
  return {{"variant", "Some"}, {"value", json::binary(*bytes)}};
}

const json* profile_of(const app::DataSet& data, const std::string& username) {
  const json& doc = data.document();
  const auto profiles = doc.find("profiles");
  if (profiles == doc.end() || !profiles->is_object()) return nullptr;
  const auto it = profiles->find(username);
  return it == profiles->end() || !it->is_object() ? nullptr : &*it;
}

json& profile_for_change(app::DataSet& data, const std::string& username) {
  json& profiles = data.document()["profiles"];
  if (!profiles.is_object()) profiles = json::object();
  json& entry = profiles[username];
  if (!entry.is_object()) entry = json::object();
  return entry;
}

Outcome get_profile(CallContext& c) {
  const json* entry = profile_of(*c.app.data, c.user.username);
  std::string nominativo;
  std::optional<Bytes> picture;
  if (entry != nullptr) {
    if (const auto it = entry->find("nominativo"); it != entry->end() && it->is_string()) {
      nominativo = it->get<std::string>();
    }
    if (!stored_picture(*entry, picture)) {
      return Outcome::error(tavix::ErrorCode::internal,
                            "the data set's picture of " + c.user.username + " is not a list of bytes");
    }
  }
  return Outcome::value(c.endpoint, {{"username", c.user.username},
                                     {"nominativo", nominativo},
                                     {"profile_image", optional_bytes(picture)}});
}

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
      return Outcome::error(tavix::ErrorCode::handler, "the profile picture is not a PNG image");
  } else if (variant != "None") {
    return Outcome::error(tavix::ErrorCode::handler, "the profile picture argument is not an optional value");
  }
  json& entry = profile_for_change(*c.app.data, c.user.username);
  if (picture) {
    entry["profile_image"] = json::binary(*picture);
    app::log_line("profile picture stored for user=" + c.user.username + " (" +
                  std::to_string(picture->size()) + " bytes)");
  } else {
    entry.erase("profile_image");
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
  json& users = c.app.data->document()["users"];
  const auto user = std::find_if(users.begin(), users.end(), [&](const json& u) {
    return u.value("username", std::string()) == c.user.username;
  });
  if (user == users.end())
    return Outcome::error(tavix::ErrorCode::unauthorized, "the session's user no longer exists");
  // The digest of the data set as it is now: an earlier change in this session counts.
  const std::optional<auth::Digest> stored =
      auth::parse_digest((*user)["password_sha256"].get<std::string>());
  const auth::Digest given = auth::sha256(current.get_ref<const std::string&>());
  if (!stored || CRYPTO_memcmp(stored->data(), given.data(), given.size()) != 0) {
    app::log_line("password change refused for user=" + c.user.username);
    return Outcome::error(tavix::ErrorCode::handler, "La password attuale non è corretta.");
  }
  if (replacement.get_ref<const std::string&>().empty()) {
    return Outcome::error(tavix::ErrorCode::handler, "La password non può essere vuota.");
  }
  const auth::Digest next = auth::sha256(replacement.get_ref<const std::string&>());
  (*user)["password_sha256"] = auth::hex(next.data(), next.size());
  app::log_line("password changed for user=" + c.user.username);
  return Outcome::value(c.endpoint, nullptr);
}

}  // namespace

void add_settings_user_handlers(Handlers& handlers) {
  handlers.add("settings_user::get_profile", get_profile);
  handlers.add("settings_user::set_profile_image", set_profile_image);
  handlers.add("settings_user::change_password", change_password);
}

}  // namespace peer::service
