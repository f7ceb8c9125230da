/*
 * Checks the text login message from both ends: make_message() builds what a client sends, and
 * check_message() judges it against a given time and a password lookup. The parameterized cases
 * cover the reply to good logins, wrong logins and clocks that disagree; the plain tests pin the
 * message layout, the tie between tag and counter, the refusal of malformed text and the digest
 * parser. Time is passed in as milliseconds, so no case depends on the real clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "auth/text_auth.h"

namespace peer::auth {
namespace {

constexpr std::int64_t kHour = 481000;
constexpr std::int64_t kNow = kHour * kHourMs + 10LL * 60'000;  // ten minutes into the hour

// Gives check_message() the password digest of a name. An unknown name yields nullopt, which the
// cases expect to end in the same reply as a wrong password. The transparent std::less<> lets
// find() take the string_view without building a string.
std::optional<Digest> lookup(std::string_view name) {
  static const std::map<std::string, std::string, std::less<>> passwords = {{"admin", "vantrel-admin"},
                                                                            {"Zoë Rossi", "pässwörd"}};
  const auto it = passwords.find(name);
  if (it == passwords.end()) return std::nullopt;
  return sha256(it->second);
}

struct Case {
  const char* name;
  // Hour number the client claims, judged against the hour that now falls in. kHour - 1 counts as
  // expired 500 ms into the hour, but as lag ten minutes into it.
  std::uint64_t counter;
  const char* password;
  const char* user;
  std::int64_t now;
  const char* reply;
};

class AuthReply : public ::testing::TestWithParam<Case> {};

TEST_P(AuthReply, AnswersTheMessage) {
  const Case& c = GetParam();
  const Reply r = check_message(make_message(c.counter, sha256(c.password), c.user), c.now, lookup);
  EXPECT_EQ(r.text, c.reply);
  // The name comes back with refusals too, not just with OK.
  EXPECT_EQ(r.username, c.user);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthReply,
    ::testing::Values(
        Case{"right_login", kHour, "vantrel-admin", "admin", kNow, "OK"},
        Case{"name_with_space_and_accent", kHour, "pässwörd", "Zoë Rossi", kNow, "OK"},
        Case{"wrong_password", kHour, "vantrel-Admin", "admin", kNow, "ERR_CLIENT_WRONG_LOGIN"},
        Case{"unknown_user", kHour, "vantrel-admin", "nobody", kNow, "ERR_CLIENT_WRONG_LOGIN"},
        Case{"name_differs_in_case", kHour, "vantrel-admin", "Admin", kNow, "ERR_CLIENT_WRONG_LOGIN"},
        Case{"clock_behind", kHour - 5, "vantrel-admin", "admin", kNow, "ERR_CLIENT_LAG:481000"},
        Case{"clock_ahead", kHour + 2, "vantrel-admin", "admin", kNow, "ERR_CLIENT_LAG:481000"},
        Case{"previous_hour_long_after_it_turned", kHour - 1, "vantrel-admin", "admin", kNow,
             "ERR_CLIENT_LAG:481000"},
        Case{"previous_hour_just_after_it_turned", kHour - 1, "vantrel-admin", "admin", kHour* kHourMs + 500,
             "ERR_CLIENT_LOGIN_EXP"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(AuthMessage, CounterIsSixteenLowerCaseHexDigits) {
  const std::string m = make_message(481000, sha256("x"), "admin");
  // 481000 is 0x756e8, padded to 16 digits. The tag takes the next 64, so the name starts at 80
  // and "admin" makes 85 characters.
  EXPECT_EQ(m.substr(0, 16), "00000000000756e8");
  EXPECT_EQ(m.size(), 80u + 5u);
  EXPECT_EQ(m.substr(80), "admin");
}

TEST(AuthMessage, TheTagIsBoundToTheCounter) {
  // A message of another hour replayed with this hour's counter fails the tag check.
  std::string m = make_message(kHour - 3, sha256("vantrel-admin"), "admin");
  m.replace(0, 16, make_message(kHour, sha256("vantrel-admin"), "admin").substr(0, 16));
  EXPECT_EQ(check_message(m, kNow, lookup).text, "ERR_CLIENT_WRONG_LOGIN");
}

TEST(AuthMessage, MalformedMessagesAreRefused) {
  const std::string good = make_message(kHour, sha256("vantrel-admin"), "admin");
  // The digits are lower case: the same value in capitals is not the message a client makes.
  std::string capitals = good;
  // Raises just the 80 digits and leaves the name alone. The counter's 756e8 holds an e, so the
  // copy is sure to differ.
  std::transform(capitals.begin(), capitals.begin() + 80, capitals.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  ASSERT_NE(capitals, good);
  // The two cases with a stray letter keep the full length, so a length check alone could not
  // refuse them.
  for (const std::string& bad :
       {std::string(), good.substr(0, 80), std::string("zz") + good.substr(2),
        good.substr(0, 40) + "g" + good.substr(41), good.substr(0, 80) + "\xff\xfe", capitals}) {
    EXPECT_EQ(check_message(bad, kNow, lookup).text, "ERR_CLIENT") << bad;
  }
}

TEST(AuthDigest, ParsesOnlySixtyFourHexDigits) {
  const Digest d = sha256("abc");
  EXPECT_EQ(hex(d.data(), d.size()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(parse_digest(hex(d.data(), d.size())), d);
  EXPECT_FALSE(parse_digest("ba78"));
  EXPECT_FALSE(parse_digest(std::string(64, 'x')));
}

}  // namespace
}  // namespace peer::auth
