/*
 * Tests the command path without a window system: a fixture joins the grants, router, plug-ins and
 * worker pool to fakes for the window, cloak, dialog, launcher and event sink. A test sends a
 * named command with JSON arguments, waits for the answer, and then looks at the outcome and at
 * what the fakes recorded. File tests add a temporary directory. The tests at the end call plain
 * functions directly: the cloak attribute, the navigation verdict, glob matching and base64.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base64.h"
#include "command_router.h"
#include "fakes.h"
#include "file_plugin.h"
#include "grants.h"
#include "host_commands.h"
#include "navigation_policy.h"
#include "resource_table.h"
#include "window_plugin.h"
#include "worker_pool.h"

namespace vantrel {
namespace {

using testing::FakeCloak;
using testing::FakeDialog;
using testing::FakeLauncher;
using testing::FakeSink;
using testing::FakeWindow;
using testing::PendingCall;

// The whole command path of the program, minus GTK: grants, plug-ins and host commands.
class Shell : public ::testing::Test {
 protected:
  // The lambda reaches services_ through this on each call, so a test may change services_ later
  // and the router sees it.
  Shell() : router_(grants_, [this](CommandCall& call) { return dispatch_host_command(call, services_); }) {
    for (Plugin* plugin : std::initializer_list<Plugin*>{&dialog_, &file_, &opener_, &positioner_, &window_,
                                                         &event_, &app_, &resources_}) {
      router_.add_plugin(*plugin);
    }
  }

  // Sends one command and waits for its answer. A null window means main_, and local says whether
  // the page has the application's origin. The wait is there because an answer may come from a
  // pool thread; five seconds without one fail the test.
  Outcome call(std::string name, Json args = Json::object(), HostWindow* window = nullptr,
               bool local = true) {
    PendingCall pending(std::move(name), std::move(args), window != nullptr ? window : &main_, local);
    router_.route(std::move(pending.call));
    EXPECT_EQ(pending.future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    return pending.future.get();
  }

  // Members are built in this order and destroyed in reverse, so whatever holds a reference to
  // another member stands below it; router_ comes last.
  Grants grants_ = main_window_grants();
  FakeWindow main_;
  FakeCloak cloak_;
  WorkerPool pool_{2};
  // The file service's cookie as the host keeps it: every text it was handed.
  struct KeptCookies : FileCookieKeeper {
    void keep(std::string_view written) override { texts.emplace_back(written); }
    std::vector<std::string> texts;
  } cookies_;
  HostCommandServices services_{cloak_, pool_, &cookies_};
  FakeDialog dialog_port_;
  FakeLauncher launcher_;
  FakeSink sink_;
  FileScope scope_;
  ResourceTable table_;
  EventHub hub_{sink_};
  DialogPlugin dialog_{dialog_port_, scope_};
  FilePlugin file_{scope_, table_};
  OpenerPlugin opener_{grants_, launcher_};
  PositionerPlugin positioner_;
  WindowPlugin window_;
  EventPlugin event_{hub_};
  AppPlugin app_;
  ResourcesPlugin resources_{table_};
  CommandRouter router_;
};

TEST_F(Shell, ExplicitMaximizeIsRefusedWhileTheToggleIsAllowed) {
  const Outcome refused = call("window:maximize");
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("window:maximize not allowed by the grants"), std::string::npos)
      << refused.error;
  EXPECT_FALSE(main_.maximized);

  EXPECT_TRUE(call("window:toggle_maximize").ok);
  EXPECT_TRUE(main_.maximized);
  EXPECT_EQ(call("window:is_maximized", {{"label", "main"}}).value, true);
}

TEST_F(Shell, EveryPluginCommandIsRefusedToAnotherWindowOrAnotherOrigin) {
  FakeWindow other("other");
  // Other tests show that these four commands succeed for main from its own origin, so only the
  // window or the origin can be the cause here.
  for (const char* command : {"window:is_maximized", "window:close", "app:version", "dialog:save"}) {
    const Outcome elsewhere = call(command, Json::object(), &other);
    EXPECT_FALSE(elsewhere.ok) << command;
    EXPECT_NE(elsewhere.error.find("not allowed by the grants of window \"other\""), std::string::npos);
    const Outcome remote = call(command, Json::object(), &main_, false);
    EXPECT_FALSE(remote.ok) << command;
    EXPECT_NE(remote.error.find("another origin"), std::string::npos);
  }
  EXPECT_FALSE(other.closed);
  EXPECT_FALSE(main_.closed);
}

// The grants are asked before a plug-in is looked up: "nosuch" names none and still gets "not
// allowed", not an unknown-command answer.
TEST_F(Shell, UngrantedPluginCommandsAreRefused) {
  for (const char* command : {"dialog:message", "dialog:confirm", "window:unmaximize", "window:hide",
                              "window:set_title", "file:read", "file:open", "nosuch:thing"}) {
    const Outcome outcome = call(command);
    EXPECT_FALSE(outcome.ok) << command;
    EXPECT_NE(outcome.error.find("not allowed"), std::string::npos) << command;
  }
}

TEST_F(Shell, WindowCommandsWithAnotherLabelFindNoWindow) {
  const Outcome outcome = call("window:close", {{"label", "second"}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "window not found: second");
  EXPECT_FALSE(main_.closed);
}

TEST_F(Shell, WindowQueriesAndActions) {
  // The extra parentheses stop the preprocessor from splitting the macro argument at the commas
  // inside the braces.
  EXPECT_EQ(call("window:inner_size").value, (Json{{"width", 1280}, {"height", 1000}}));
  EXPECT_TRUE(call("window:start_dragging").ok);
  EXPECT_EQ(main_.drags, 1);
  EXPECT_TRUE(call("window:internal_toggle_maximize").ok);
  EXPECT_TRUE(main_.maximized);
  EXPECT_TRUE(call("window:minimize").ok);
  EXPECT_TRUE(main_.minimized);
  EXPECT_TRUE(call("positioner:move_window", {{"position", "TopRight"}}).ok);
  EXPECT_EQ(main_.moved_to, WindowPosition::kTopRight);
  // "Middle" is no position name and a width of -1 is not positive; both calls must answer a
  // failure rather than leave the caller waiting.
  EXPECT_FALSE(call("positioner:move_window", {{"position", "Middle"}}).ok);
  EXPECT_FALSE(call("window:set_size", {{"value", {{"width", -1}, {"height", 5}}}}).ok);
  EXPECT_TRUE(call("window:close").ok);
  EXPECT_TRUE(main_.closed);
}

TEST_F(Shell, WindowQueriesWaitForTheMaximizeUnderWayAndAnswerItsOutcome) {
  main_.unsettled = true;
  PendingCall maximized("window:is_maximized", {{"label", "main"}}, &main_, true);
  PendingCall size("window:inner_size", {{"label", "main"}}, &main_, true);
  router_.route(std::move(maximized.call));
  router_.route(std::move(size.call));
  // 50 ms without an answer is taken as waiting; a query that read the state at once would have
  // answered false by now.
  EXPECT_EQ(maximized.future.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_TRUE(call("window:minimize").ok) << "actions do not wait";

  // Changed before settle, so true can only come from a read made when the window settles.
  main_.maximized = true;
  main_.settle();
  ASSERT_EQ(maximized.future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(maximized.future.get().value, true);
  ASSERT_EQ(size.future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(size.future.get().value, (Json{{"width", 1280}, {"height", 1000}}));
  EXPECT_EQ(call("window:is_maximized").value, true);
}

TEST_F(Shell, AppAnswersItsVersionAndIdentifier) {
  EXPECT_EQ(call("app:version").value, "0.1.0");
  EXPECT_EQ(call("app:identifier").value, "com.ostrevane.vantrel");
  EXPECT_EQ(call("app:name").value, "Vantrel");
}

// Gives each test a directory for its files. The process id keeps test processes that run side by
// side apart, and TearDown removes the directory before the next test in the same process makes it
// again.
class SavedFile : public Shell {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vantrel-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(SavedFile, APathNotPickedInTheSaveDialogIsRefused) {
  const auto path = (dir_ / "elsewhere.xlsx").string();
  const Outcome outcome = call("file:create", {{"path", path}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find("forbidden path"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SavedFile, APickedPathIsCreatedWrittenAndClosed) {
  const auto path = (dir_ / "export.xlsx").string();
  dialog_port_.pick = path;
  // In the JSON library a list of pairs that begin with a string becomes an object, other lists an
  // array: the outermost braces of filters make an array of one filter object.
  const Outcome picked = call("dialog:save", {{"title", "Salva esportazione"},
                                              {"defaultPath", "export.xlsx"},
                                              {"filters", {{{"name", "Excel"}, {"extensions", {"xlsx"}}}}}});
  ASSERT_TRUE(picked.ok);
  EXPECT_EQ(picked.value, path);
  EXPECT_EQ(dialog_port_.options.title, "Salva esportazione");
  EXPECT_EQ(dialog_port_.options.default_path, "export.xlsx");
  ASSERT_EQ(dialog_port_.options.filters.size(), 1u);
  EXPECT_EQ(dialog_port_.options.filters[0].extensions, std::vector<std::string>{"xlsx"});

  const Outcome created = call("file:create", {{"path", path}});
  ASSERT_TRUE(created.ok) << created.error;
  const auto rid = created.value.get<std::uint32_t>();
  // The length 7 is given because the text starts with a zero byte, at which the one-argument
  // constructor would stop. Two chunks of 4 and 7 bytes show that a later write appends.
  const std::string first = "PK\x03\x04", second = std::string("\0\xff tail", 7);
  for (const auto& chunk : {first, second}) {
    const std::vector<unsigned char> bytes(chunk.begin(), chunk.end());
    EXPECT_TRUE(call("file:write", {{"rid", rid}, {"data", base64_encode(bytes)}}).ok);
  }
  EXPECT_FALSE(call("file:write", {{"rid", rid}, {"data", "not base64!"}}).ok);
  EXPECT_TRUE(call("resources:close", {{"rid", rid}}).ok);
  // Closing gives the rid up: a second close and a later write both fail.
  EXPECT_FALSE(call("resources:close", {{"rid", rid}}).ok);
  EXPECT_FALSE(call("file:write", {{"rid", rid}, {"data", ""}}).ok);

  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), first + second);
}

TEST_F(SavedFile, ClosingAllLeavesNoFileOpenAndKeepsWhatWasWritten) {
  const auto path = (dir_ / "left-open.xlsx").string();
  dialog_port_.pick = path;
  ASSERT_TRUE(call("dialog:save").ok);
  const Outcome created = call("file:create", {{"path", path}});
  ASSERT_TRUE(created.ok) << created.error;
  const std::vector<unsigned char> bytes{'P', 'K'};
  ASSERT_TRUE(call("file:write", {{"rid", created.value}, {"data", base64_encode(bytes)}}).ok);

  table_.close_all();
  EXPECT_FALSE(call("file:write", {{"rid", created.value}, {"data", base64_encode(bytes)}}).ok);
  EXPECT_FALSE(call("resources:close", {{"rid", created.value}}).ok);
  // On Linux each entry here is a symbolic link to what a descriptor has open. The error_code
  // overload gives an empty path for an entry that cannot be read, instead of throwing.
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code unreadable;
    EXPECT_NE(std::filesystem::read_symlink(fd.path(), unreadable).string(), path);
  }
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PK");
}

// Cancelling is a success with a null value, not an error. No path becomes allowed by it, so the
// file:create that follows is refused.
TEST_F(SavedFile, ACancelledDialogAnswersNullAndWidensNothing) {
  dialog_port_.pick.reset();
  const Outcome outcome = call("dialog:save");
  ASSERT_TRUE(outcome.ok);
  EXPECT_TRUE(outcome.value.is_null());
  EXPECT_FALSE(call("file:create", {{"path", (dir_ / "x").string()}}).ok);
}

TEST_F(Shell, TheOpenerOpensOnlyItsFourKindsOfUrl) {
  for (const char* url : {"https://example.com/a", "http://example.com", "mailto:a@b.c", "tel:+39000"}) {
    EXPECT_TRUE(call("opener:open_url", {{"url", url}}).ok) << url;
  }
  for (const char* url :
       {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "https:/x", "vantrel://localhost/"}) {
    const Outcome outcome = call("opener:open_url", {{"url", url}});
    EXPECT_FALSE(outcome.ok) << url;
    EXPECT_EQ(outcome.error, std::string("Not allowed to open url ") + url);
  }
  EXPECT_EQ(launcher_.opened.size(), 4u);
}

TEST_F(Shell, EventsReachTheirListenersUntilUnlistened) {
  const Outcome listened =
      call("event:listen", {{"event", "window-resized"}, {"target", "main"}, {"handler", 7}});
  ASSERT_TRUE(listened.ok) << listened.error;
  hub_.emit(kWindowResizedEvent, "main", Json{{"width", 10}, {"height", 20}});
  hub_.emit(kWindowResizedEvent, "other", Json());
  ASSERT_EQ(sink_.delivered.size(), 1u);
  EXPECT_EQ(sink_.delivered[0].handler, 7u);
  EXPECT_EQ(sink_.delivered[0].event["payload"]["width"], 10);
  // The id in the event is the value that listen answered, and unlisten takes it back as eventId.
  EXPECT_EQ(sink_.delivered[0].event["id"], listened.value);

  EXPECT_TRUE(call("event:unlisten", {{"event", "window-resized"}, {"eventId", listened.value}}).ok);
  hub_.emit(kWindowResizedEvent, "main", Json());
  EXPECT_EQ(sink_.delivered.size(), 1u);
  EXPECT_FALSE(call("event:listen", {{"event", "bad name;"}, {"handler", 1}}).ok);
}

TEST_F(Shell, AReplacedPageTakesItsWindowsListenersAlong) {
  const Outcome mine = call("event:listen", {{"event", "window-resized"}, {"handler", 1}});
  // This listener was also registered by main, but for events of "other". It must outlive
  // forget_window("main"), which goes by the target and not by the window that listened.
  const Outcome elsewhere =
      call("event:listen", {{"event", "window-resized"}, {"target", "other"}, {"handler", 1}});
  ASSERT_TRUE(mine.ok && elsewhere.ok);
  hub_.forget_window("main");
  hub_.emit(kWindowResizedEvent, "main", Json());
  EXPECT_TRUE(sink_.delivered.empty());
  EXPECT_FALSE(call("event:unlisten", {{"event", "window-resized"}, {"eventId", mine.value}}).ok);
  hub_.emit(kWindowResizedEvent, "other", Json());
  ASSERT_EQ(sink_.delivered.size(), 1u);
  EXPECT_EQ(sink_.delivered[0].event["id"], elsewhere.value);
}

// Commands without a plug-in prefix skip the check of the window's label, so "other" succeeds here
// though its plug-in calls are refused.
TEST_F(Shell, HostCommandsAreOutsideTheGrants) {
  FakeWindow other("other");
  EXPECT_TRUE(call("reveal_desktop_window", Json::object(), &other).ok);
  const Outcome greeted = call("greet", {{"name", "Ada"}}, &main_);
  ASSERT_TRUE(greeted.ok);
  EXPECT_NE(greeted.value.get<std::string>().find("Ada"), std::string::npos);
}

TEST_F(Shell, HostCommandsAnswerOnlyTheApplicationsOwnPages) {
  for (const char* command : {"reveal_desktop_window", "greet", "keep_file_service_cookie", "nosuch"}) {
    // The arguments hold both a name and a cookie, so a missing one cannot be the reason for a
    // refusal. Even "nosuch" gets this answer: the origin is checked before the name is looked up.
    const Outcome outcome = call(command, {{"name", "Ada"}, {"cookie", "AUTH=x"}}, &main_, false);
    EXPECT_FALSE(outcome.ok) << command;
    EXPECT_EQ(outcome.error, std::string(command) + " not allowed for a page of another origin");
  }
  EXPECT_TRUE(cloak_.calls.empty());
  EXPECT_TRUE(cookies_.texts.empty());
}

TEST_F(Shell, TheFileServiceCookieGoesToItsKeeperAndIsNeverAnswered) {
  const Outcome kept = call("keep_file_service_cookie", {{"cookie", "AUTH=1:2:secret; path=/"}});
  EXPECT_TRUE(kept.ok);
  EXPECT_TRUE(kept.value.is_null());
  // A missing cookie and one that is a number give the same error and add nothing to the kept
  // texts.
  for (const Json& args : {Json::object(), Json{{"cookie", 3}}}) {
    const Outcome refused = call("keep_file_service_cookie", args);
    EXPECT_EQ(refused.error,
              "invalid args `cookie` for command `keep_file_service_cookie`: a text is required");
  }
  EXPECT_EQ(cookies_.texts, std::vector<std::string>{"AUTH=1:2:secret; path=/"});
  services_.file_cookie = nullptr;
  EXPECT_EQ(call("keep_file_service_cookie", {{"cookie", "AUTH=x"}}).error,
            "this host forwards no file service");
}

TEST_F(Shell, GreetChecksItsArgumentAndAnswersOffTheMainThread) {
  EXPECT_FALSE(call("greet").ok);
  EXPECT_FALSE(call("greet", {{"name", 3}}).ok);
  const auto caller = std::this_thread::get_id();
  PendingCall pending("greet", {{"name", "Ada"}}, &main_);
  std::thread::id answered_on;
  // Replaces the reply with one that also notes its thread. answered_on is written before
  // set_value, and the wait on the future orders that write before the read below, so the two
  // threads do not race.
  pending.call.reply = [&answered_on, p = pending.promise](Outcome outcome) {
    answered_on = std::this_thread::get_id();
    p->set_value(std::move(outcome));
  };
  router_.route(std::move(pending.call));
  ASSERT_EQ(pending.future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_NE(answered_on, caller);
}

class CommandNames : public Shell, public ::testing::WithParamInterface<const char*> {};

TEST_P(CommandNames, OnlyTheExactNameIsTaken) {
  const Outcome outcome = call(GetParam());
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, std::string("Command ") + GetParam() + " not found");
  EXPECT_TRUE(cloak_.calls.empty());
}

// Each name is off by little: a trailing space, added or missing characters, another case, or no
// text at all. Trimming, prefix matching or case folding would let one of them through.
INSTANTIATE_TEST_SUITE_P(Near, CommandNames,
                         ::testing::Values("reveal_desktop_window ", "reveal_desktop_windows",
                                           "Reveal_desktop_window", "REVEAL_DESKTOP_WINDOW", "reveal_desktop",
                                           "", "greet2", "Greet", "gree"));

// The value 0 in both calls means cloak off and transitions no longer disabled. The unknown
// argument is ignored.
TEST_F(Shell, RevealLiftsTheCloakThenTurnsTransitionsBackOn) {
  EXPECT_TRUE(call("reveal_desktop_window", {{"ignored", true}}).ok);
  ASSERT_EQ(cloak_.calls.size(), 2u);
  EXPECT_EQ(cloak_.calls[0].attribute, kDwmwaCloak);
  EXPECT_EQ(cloak_.calls[1].attribute, kDwmwaTransitionsForceDisabled);
  for (const auto& c : cloak_.calls) {
    EXPECT_EQ(c.window, 42u);
    EXPECT_EQ(c.value, 0);
    EXPECT_EQ(c.size, 4u);
  }
  const Outcome again = call("reveal_desktop_window");
  EXPECT_TRUE(again.ok);
  EXPECT_TRUE(again.value.is_null());
  // A second reveal does not skip work already done: it makes both calls again.
  EXPECT_EQ(cloak_.calls.size(), 4u);
}

// The first failure ends the command, so transitions are not touched. The error is the status text
// with the number in parentheses.
TEST_F(Shell, AFailingCloakCallMakesExactlyOneCall) {
  cloak_.failing = {kDwmwaCloak};
  const Outcome outcome = call("reveal_desktop_window");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "The parameter is incorrect. (-2147024809)");
  EXPECT_EQ(cloak_.calls.size(), 1u);
}

TEST_F(Shell, AFailingTransitionsCallIsReportedAfterTheCloakIsOff) {
  cloak_.failing = {kDwmwaTransitionsForceDisabled};
  EXPECT_FALSE(call("reveal_desktop_window").ok);
  EXPECT_EQ(cloak_.calls.size(), 2u);
}

TEST_F(Shell, AWindowWithoutNativeHandleMakesNoCall) {
  main_.handle.reset();
  const Outcome outcome = call("reveal_desktop_window");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "the window has no native X11 handle");
  EXPECT_TRUE(cloak_.calls.empty());
}

// XCloakLayer relies on this form: it refuses a size other than 4 and copies the value as a 32-bit
// integer.
TEST(CloakContract, SetsAFourByteBooleanWithOneCall) {
  FakeWindow window;
  FakeCloak cloak;
  EXPECT_TRUE(set_dwm_bool_attribute(window, cloak, kDwmwaCloak, true).ok());
  ASSERT_EQ(cloak.calls.size(), 1u);
  EXPECT_EQ(cloak.calls[0].attribute, 13u);
  EXPECT_EQ(cloak.calls[0].value, 1);
  EXPECT_EQ(cloak.calls[0].size, 4u);
}

struct NavigationCase {
  const char* uri;
  // Whether the navigation comes from a link; only then may the opener get the address.
  bool link;
  NavigationVerdict verdict;
};

class Navigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, StaysOnTheApplicationsOriginAndHandsLinksToTheOpener) {
  const std::vector<std::string> origins{"vantrel://localhost", "http://localhost:1420"};
  const NavigationCase& given = GetParam();
  EXPECT_EQ(navigation_verdict(given.uri, given.link, origins, main_window_grants()), given.verdict)
      << given.uri << (given.link ? " (link)" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Navigation,
    ::testing::Values(
        NavigationCase{"vantrel://localhost/index.html", false, NavigationVerdict::kFollow},
        NavigationCase{"vantrel://localhost/", true, NavigationVerdict::kFollow},
        NavigationCase{"http://localhost:1420/", false, NavigationVerdict::kFollow},
        // Look-alikes of the application's origin are other origins.
        NavigationCase{"vantrel://localhost.example.com/", false, NavigationVerdict::kRefuse},
        NavigationCase{"vantrel://localhost:8080/", false, NavigationVerdict::kRefuse},
        NavigationCase{"vantrel://localhost@example.com/", true, NavigationVerdict::kRefuse},
        NavigationCase{"vantrel://localhost", false, NavigationVerdict::kRefuse},
        NavigationCase{"http://localhost:14200/", false, NavigationVerdict::kRefuse},
        NavigationCase{"http://localhost/", false, NavigationVerdict::kRefuse},
        // Links the opener takes go to the system's handler; the same address reached otherwise is refused.
        NavigationCase{"https://example.com/a", true, NavigationVerdict::kOpenExternally},
        NavigationCase{"http://127.0.0.1:8787/", true, NavigationVerdict::kOpenExternally},
        NavigationCase{"mailto:a@example.com", true, NavigationVerdict::kOpenExternally},
        NavigationCase{"tel:+390001", true, NavigationVerdict::kOpenExternally},
        NavigationCase{"https://example.com/a", false, NavigationVerdict::kRefuse},
        NavigationCase{"file:///etc/passwd", true, NavigationVerdict::kRefuse},
        NavigationCase{"javascript:alert(1)", true, NavigationVerdict::kRefuse},
        NavigationCase{"data:text/html,<p>x</p>", true, NavigationVerdict::kRefuse},
        NavigationCase{"about:blank", false, NavigationVerdict::kRefuse},
        NavigationCase{"", false, NavigationVerdict::kRefuse}));

TEST(GlobMatch, MatchesWholeTexts) {
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "main2"));
  EXPECT_FALSE(glob_match("main", "Main"));
  EXPECT_TRUE(glob_match("http://*", "http://"));
  EXPECT_TRUE(glob_match("a*b*c", "aXXbYYc"));
  // The second star can take YY, but the closing c is missing; a pattern must account for the
  // whole text.
  EXPECT_FALSE(glob_match("a*b*c", "aXXbYY"));
  EXPECT_FALSE(glob_match("https://*", std::string(10000, 'a')));
}

TEST(Base64, RoundTripsAndRejectsMalformedText) {
  // The lengths 0 to 4 cover every remainder by three, and so zero, one and two padding signs. The
  // last text has a zero byte, so its length is given.
  for (const std::string& text :
       std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)}) {
    const std::vector<unsigned char> bytes(text.begin(), text.end());
    EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes);
  }
  // Two bytes give 16 bits, filled up with zeros to 18: 011001 100110 111100 is 25, 38, 60, or Z,
  // m, 8, and one = completes the group of four.
  EXPECT_EQ(base64_encode(std::vector<unsigned char>{'f', 'o'}), "Zm8=");
  // In order: a length that is no multiple of four, padding before a digit, a lone digit with only
  // 6 bits, padding inside the text, and a space.
  for (const char* bad : {"Zm8", "Zm=8", "Z===", "Zm8=Zm8=", "Zm 8"}) EXPECT_FALSE(base64_decode(bad)) << bad;
}

}  // namespace
}  // namespace vantrel
