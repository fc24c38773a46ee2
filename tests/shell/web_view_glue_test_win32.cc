// The program's own side of the web view, run: zelvin.exe under wine with a virtual display,
// beside the stand-in WebView2Loader.dll (tests/shell/webview2_stand_in), which plays a
// page's life as play.json says and writes what it saw. Each test runs the program once,
// with a root folder of its own, and reads the stand-in's report.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "WebView2.h"
#include "core/json_text.h"
#include "core/server_meta.h"
#include "platform/process.h"
#include "platform/system.h"
#include "shell/injected_scripts.h"
#include "shell/page_files.h"
#include "tests/support/process_probe.h"
#include "tests/support/stand_in.h"
#include "tests/shell/web_view_glue_fixture_win32.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zelvin;
using namespace zelvin::shelltest;
namespace fs = std::filesystem;

TEST_F(WebViewGlue, RegistersTheAppSchemeThenServesThePageFilesUnderIt) {
  const PageLife life = play({{"pages", {"/index.html", "/main.js", "/styles.css", "/introuvable.txt", "/index.html?v=2"}}});

  const auto environment = life.first("environment_asked");
  ASSERT_TRUE(environment.has_value());
  EXPECT_EQ((*environment)["apartment"], "single-threaded");
  EXPECT_EQ((*environment)["user_data_folder"], (local_data() / "zelvin").string());
  EXPECT_EQ((*environment)["user_data_folder_exists"], true);
  const json& options = (*environment)["options"];
  EXPECT_TRUE(options["target_version"].is_string() && !options["target_version"].get<std::string>().empty());
  EXPECT_EQ(options["schemes"], json::parse(R"([{"name": "zelvin", "secure": true, "authority": true,
                                                 "allowed_origins": ["zelvin://localhost"]}])"));
  ASSERT_EQ(life.all("filter").size(), 1u);
  EXPECT_EQ(life.all("filter")[0]["uri"], "zelvin://localhost/*");
  EXPECT_EQ(life.all("filter")[0]["context"], static_cast<int>(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL));
  EXPECT_EQ(life.all("setting"), std::vector<json>{json::parse(
                                     R"({"event": "setting", "name": "AreDevToolsEnabled", "value": false})")});

  // The context's scripts, in order, all in before the page is asked for.
  const auto scripts = life.all("script");
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0]["text"], shell::core_interface_script(shell::WEBVIEW2_TRANSPORT_SOURCE));
  EXPECT_EQ(scripts[1]["text"], std::string(shell::opener_click_script()));
  for (const json& script : scripts) EXPECT_EQ(script["after_navigate"], false);
  ASSERT_EQ(life.all("navigate").size(), 1u);
  EXPECT_EQ(life.all("navigate")[0]["uri"], PAGE);
  const auto own = life.first("navigation");
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ((*own)["uri"], PAGE);
  EXPECT_EQ((*own)["cancelled"], false);

  struct Served {
    const char* path;
    const char* key;  // the page file it must be, or none
    const char* content_type;
  };
  const Served served[] = {
      {"/index.html", "/index.html", "text/html; charset=utf-8"},
      {"/main.js", "/main.js", "text/javascript; charset=utf-8"},
      {"/styles.css", "/styles.css", "text/css; charset=utf-8"},
      {"/introuvable.txt", nullptr, nullptr},
      {"/index.html?v=2", "/index.html", "text/html; charset=utf-8"},
  };
  const auto resources = life.all("resource");
  ASSERT_EQ(resources.size(), std::size(served));
  for (std::size_t i = 0; i < std::size(served); ++i) {
    SCOPED_TRACE(served[i].path);
    const json& seen = resources[i];
    EXPECT_EQ(seen["filtered"], true);
    ASSERT_TRUE(seen["response"].is_object());
    const json& response = seen["response"];
    if (served[i].key == nullptr) {
      EXPECT_EQ(response["status"], 404);
      EXPECT_EQ(response["reason"], "Not Found");
      continue;
    }
    EXPECT_EQ(response["status"], 200);
    EXPECT_EQ(response["reason"], "OK");
    EXPECT_EQ(response["headers"], std::string("Content-Type: ") + served[i].content_type);
    ASSERT_TRUE(response["body_file"].is_string());
    const std::string body = read_text(life.folder / response["body_file"].get<std::string>());
    const auto expected = shell::read_page_file(served[i].key);
    ASSERT_TRUE(expected.has_value());
    EXPECT_TRUE(body == *expected) << body.size() << " bytes for " << expected->size();
  }
}

TEST_F(WebViewGlue, AnswersEachCallOfTheTransportUnderItsOwnId) {
  // A record still "online" from an earlier run: the listing brings it up to date.
  const json alpha = {{"name", "Alpha"}, {"game", "minecraft"}, {"version", "1.21.1"}, {"status", "online"}};
  fs::create_directories(root() / "servers" / "Alpha");
  ASSERT_TRUE(core::write_meta(root() / "servers" / "Alpha", alpha).ok());

  const auto call = [](int id, const std::string& cmd, const json& args) {
    return json{{"id", id}, {"body", json{{"cmd", cmd}, {"args", args}}.dump()}};
  };
  json first = {call(11, "list_servers", json::object()), call(12, "get_everything", json::object()),
                call(13, "delete_server", json::object()), call(14, "list_servers", json::object())};
  first[3]["source"] = "https://example.org/";  // not the app's own page
  // A call of a document that the page's reload replaces is not answered to the new one,
  // which numbers its calls afresh; a navigation that is cancelled replaces nothing.
  json second = {call(15, "list_servers", json::object()),
                 {{"navigation", {{"uri", PAGE}, {"user_initiated", false}}}},
                 call(16, "list_servers", json::object()),
                 {{"navigation", {{"uri", "https://example.org/"}, {"user_initiated", false}}}}};
  second[0]["answered"] = false;
  const PageLife life = play({{"rounds", json::array({first, second})}});

  json listed = alpha;
  listed["status"] = "offline";
  struct Expected {
    int id;
    bool ok;
    json value;
  };
  const Expected expected[] = {
      {11, true, json::array({listed})},
      {12, false, "Command get_everything not found"},
      {13, false, "invalid args `name` for command `delete_server`: command delete_server missing required key name"},
      {14, false, "Command list_servers not allowed"},
      {16, true, json::array({listed})},
  };
  const auto answers = life.answers();
  ASSERT_EQ(answers.size(), std::size(expected));
  for (const Expected& want : expected) {
    SCOPED_TRACE(want.id);
    int seen = 0;
    for (const json& answer : answers) {
      if (answer["id"] != want.id) continue;
      ++seen;
      EXPECT_EQ(answer["ok"], want.ok);
      ASSERT_TRUE(answer["payload"].is_string());
      EXPECT_EQ(json::parse(answer["payload"].get<std::string>()), want.value);
    }
    EXPECT_EQ(seen, 1);
  }
  // The listing read the test's root, and wrote it.
  const auto record = core::read_meta(root() / "servers" / "Alpha");
  ASSERT_TRUE(std::holds_alternative<json>(record));
  EXPECT_EQ(std::get<json>(record)["status"], "offline");
}

TEST_F(WebViewGlue, KeepsTheWindowOnTheAppsOriginAndHandsOnlyFollowedWebLinksToTheBrowser) {
  // The system's default handler, for web addresses and for the local file below: a
  // stand-in that notes what it was handed.
  const fs::path opened = outside() / "opened.log";
  const fs::path opener = testkit::write_stand_in(outside() / "bin" / "opener.exe", "append " + opened.string() + " {args}");
  const std::wstring command = L"\"" + opener.wstring() + L"\" \"%1\"";
  const ScopedClassValue web(L"https\\shell\\open\\command", command);
  const ScopedClassValue probe_type(L".zelvinprobe", L"ZelvinProbe");
  const ScopedClassValue probe(L"ZelvinProbe\\shell\\open\\command", command);
  const fs::path local_file = outside() / "notes.zelvinprobe";
  std::ofstream(local_file) << "rien\n";
  std::string file_address = "file:///" + local_file.generic_string();

  struct Navigation {
    std::string uri;
    bool user_initiated;
  };
  // The followed link comes last: the others would have been opened before it.
  const std::vector<Navigation> navigations = {
      {file_address, true},
      {"https://example.org/redirection", false},
      {"https://example.org/aide", true},
  };
  json play_navigations = json::array();
  for (const Navigation& n : navigations) play_navigations.push_back({{"uri", n.uri}, {"user_initiated", n.user_initiated}});
  // The opener's own calls from the page: a web address opens, a local file or path does not.
  const auto opener_call = [](int id, const std::string& cmd, const json& args) {
    return json{{"id", id}, {"body", json{{"cmd", cmd}, {"args", args}}.dump()}};
  };
  const json calls = {opener_call(21, "plugin:opener|open_url", {{"url", "https://example.org/doc"}}),
                      opener_call(22, "plugin:opener|open_url", {{"url", file_address}}),
                      opener_call(23, "plugin:opener|open_path", {{"path", local_file.string()}})};
  const PageLife life = play({{"rounds", json::array({calls})},
                              {"navigations", play_navigations},
                              {"new_windows", {{{"uri", "https://example.org/fenetre"}, {"user_initiated", true}}}}});

  std::map<int, json> answers;
  for (const json& answer : life.answers()) answers[answer["id"].get<int>()] = answer;
  EXPECT_EQ(answers[21]["ok"], true);
  EXPECT_EQ(answers[21]["payload"], "null");
  EXPECT_EQ(answers[22]["payload"], json("Command plugin:opener|open_url not allowed").dump());
  EXPECT_EQ(answers[23]["payload"], json("Command plugin:opener|open_path not allowed").dump());

  const auto seen = life.all("navigation");
  ASSERT_EQ(seen.size(), 1 + navigations.size());  // the page's own first
  for (std::size_t i = 0; i < navigations.size(); ++i) {
    EXPECT_EQ(seen[i + 1]["uri"], navigations[i].uri);
    EXPECT_EQ(seen[i + 1]["cancelled"], true) << navigations[i].uri;
  }
  const auto window = life.first("new_window");
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ((*window)["handled"], true);
  EXPECT_EQ((*window)["new_window_given"], false);

  // Each opening is a process of its own, started before the program ended: they are
  // counted once every opener has ended. Up to 2 minutes: each opening starts a program
  // under wine, slow on a loaded machine.
  for (int i = 0; i < 1200 && testkit::program_runs(opener); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(testkit::program_runs(opener)) << "an opener still runs";
  std::vector<std::string> handed = lines_of(opened);
  std::sort(handed.begin(), handed.end());
  EXPECT_EQ(handed, (std::vector<std::string>{"https://example.org/aide", "https://example.org/doc"}));
}

TEST_F(WebViewGlue, FollowsItsWindowAndClosesTheControllerWithIt) {
  const PageLife life = play({{"resize", {1400, 900}}, {"move", {40, 30}}});

  // The window had the focus before its view came: the view takes it on, so that the keys
  // the user types reach the page without a click first.
  const auto asked = life.first("controller_asked");
  ASSERT_TRUE(asked.has_value());
  ASSERT_EQ((*asked)["parent_has_focus"], true);
  const int focused = life.place("focus");
  EXPECT_GE(focused, 0) << "the view never got the focus";
  EXPECT_LT(focused, life.place("navigate"));

  const auto first = life.first("first_bounds");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)["bounds"], (*first)["client"]);
  const auto resized = life.first("resized");
  ASSERT_TRUE(resized.has_value());
  EXPECT_EQ((*resized)["bounds"], (*resized)["client"]);
  EXPECT_NE((*resized)["client"], (*first)["client"]);
  const auto moved = life.first("moved");
  ASSERT_TRUE(moved.has_value());
  EXPECT_GE((*moved)["position_notices"].get<int>(), 1);
  EXPECT_EQ((*moved)["bounds_kept"], true);

  const int closing = life.place("closing");
  const int closed = life.place("controller_closed");
  ASSERT_GE(closing, 0);
  EXPECT_GT(closed, closing);
  EXPECT_EQ(life.run.stderr_text, "");
}

// The browser process writes the page's storage to the user data folder until it ends: the
// program ends once it has, or after a bounded wait when it never does.
TEST_F(WebViewGlue, EndsOnceTheBrowserProcessHasEndedAfterTheClose) {
  const PageLife life = play(json::object());
  const int closed = life.place("controller_closed");
  const int exited = life.place("browser_exited");
  ASSERT_GE(closed, 0);
  ASSERT_GT(exited, closed) << "the program ended before its browser process";
  EXPECT_EQ(life.events[exited]["handlers"], 1);
  EXPECT_EQ(life.events.back()["event"], "browser_exited");

  const PageLife held = play({{"browser_exit", "never"}});
  EXPECT_FALSE(held.first("browser_exited").has_value());
}

TEST_F(WebViewGlue, AWebViewThatCannotStartEndsTheProgramWith101AndSaysWhy) {
  struct Case {
    const char* what;
    HRESULT result;
    std::string said;  // the whole line, or how it begins when it ends with the system's text
    bool whole;
  };
  const Case cases[] = {
      {"environment", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), RUNTIME_MISSING, true},
      {"environment", E_ACCESSDENIED,
       "Erreur lancement application WebView2: l'environnement WebView2 n'a pas pu être créé: ", false},
      {"controller", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), RUNTIME_MISSING, true},
      {"controller", E_ABORT, "Erreur lancement application WebView2: la vue web n'a pas pu être créée: ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(static_cast<unsigned long>(c.result)));
    const PageLife life =
        run_program({{"fails", {{"what", c.what}, {"hresult", static_cast<unsigned long>(c.result)}}}});
    EXPECT_EQ(life.run.status.code, 101);
    std::string said = life.run.stderr_text;
    std::erase(said, '\r');
    while (!said.empty() && said.back() == '\n') said.pop_back();
    if (c.whole) {
      EXPECT_EQ(said, c.said);
    } else {
      EXPECT_TRUE(said.starts_with(c.said) && said.size() > c.said.size()) << said;
      EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    }
    EXPECT_FALSE(life.first("navigate").has_value());
  }
}

}  // namespace
