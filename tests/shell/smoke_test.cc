// The window end to end under a virtual display: the real start-up opens the real page
// from the app's scheme; a command handler of the test's own stands in for the dispatcher.
// Run as one program (`xvfb-run -a shell_smoke_test`): every test drives the same window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/registry_commands.h"
#include "platform/process.h"
#include "shell/page_files.h"
#include "shell/startup.h"
#include "shell/window_gtk.h"
#include "tests/shell/page_driver.h"
#include "tests/support/fake_programs.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zelvin;
using shelltest::run_in_page;
using shelltest::spin_until;
namespace fs = std::filesystem;

// Text that would break out of a quoted string, a template literal or a script element if it were
// pasted into code unescaped. Any part of it that ran would set window.__pwned, which the channel
// test looks for; the accented letters show whether non-ASCII text survives the trip.
const std::string HOSTILE =
    "\"quotes\" 'single' `tick` \\back\\slash\\ \xE2\x80\xA8 \xE2\x80\xA9 </script><script>window.__pwned=1</script>"
    " \"));window.__pwned=1;// ${window.__pwned=1} Hélène à l'œuvre, ça déçoit ü";

// ---- The stand-in command handler ----

struct Calls {
  // Guards both names and held; take it for every access.
  std::mutex mutex;
  std::vector<std::string> names;
  // The test_hold call, left unanswered until test_release takes it. There is one slot, so a
  // second hold before a release would replace the first.
  std::optional<app::CommandCall> held;

  bool received(const std::string& name) {
    std::lock_guard lock(mutex);
    return std::find(names.begin(), names.end(), name) != names.end();
  }
} calls;

// Answers from a thread of its own, as a command task does.
void answer_later(app::CommandCall call, app::Answer answer) {
  // Both objects move into the thread, so nothing here refers to the handler's stack once it has
  // returned. The lambda is mutable so that the answer can be moved out again.
  std::thread([call = std::move(call), answer = std::move(answer)]() mutable { call.answer(std::move(answer)); })
      .detach();
}

// Returns true once it has taken the call over. On false the call has not been moved from, and the
// page is expected to get the shell's "not found" text.
bool test_handler(app::CommandCall& call) {
  {
    std::lock_guard lock(calls.mutex);
    // Recorded before the name is looked at, so received() tells that a call arrived, not that it
    // was known or answered.
    calls.names.push_back(call.name);
  }
  const std::string name = call.name;
  if (name == "list_servers") {
    answer_later(std::move(call), {true, json::array()});
  } else if (name == "test_echo") {
    json value = {{"echo", call.args.value("text", "")}, {"fixed", HOSTILE}};
    answer_later(std::move(call), {true, std::move(value)});
  } else if (name == "test_fail") {
    // The failure's value is a JSON string, so the page's promise rejects with the text itself.
    answer_later(std::move(call), {false, json(HOSTILE)});
  } else if (name == "test_now") {
    answer_later(std::move(call), {true, "now"});
  } else if (name == "test_hold") {
    std::lock_guard lock(calls.mutex);
    calls.held = std::move(call);
  } else if (name == "test_release") {
    // Swapping under the lock empties the slot, so a second release finds nothing to answer. The
    // answers are sent after the lock is dropped.
    std::optional<app::CommandCall> held;
    {
      std::lock_guard lock(calls.mutex);
      held.swap(calls.held);
    }
    if (held) answer_later(std::move(*held), {true, "held"});
    // The two answers leave from separate threads, so either may reach the page first; a test must
    // wait for both.
    answer_later(std::move(call), {true, "released"});
  } else {
    return false;
  }
  return true;
}

// ---- What the tests share ----

shell::GtkWindowBackend* backend = nullptr;
// This count and the list of addresses only grow, across all tests. A test therefore notes the
// count before it acts and waits for it to rise.
int refused_navigations = 0;
std::vector<std::string> refused_uris;
fs::path open_log;

// Valid only once main's start callback has set backend, which happens before any test runs.
WebKitWebView* view() { return backend->view(); }

// names is never cleared, so once this is true it stays true, and later tests pass their opening
// wait at once.
bool page_started() { return calls.received("list_servers"); }

// Reads the whole log afresh on each call, because the fake xdg-open appends to it from another
// process. A log that does not exist yet gives an empty list.
std::vector<std::string> opened_addresses() {
  std::vector<std::string> lines;
  std::ifstream in(open_log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A JSON string is also a JavaScript string literal: a"b becomes "a\"b", quotes included, ready to
// be pasted into a script.
std::string js_literal(const std::string& text) { return json(text).dump(); }

// Catches the rejection inside the page, so a refused command comes back as data, such as {"ok":
// false, "error": "..."}, and not as a failed script. If the script itself fails, the expectation
// records it and the caller gets null.
json call_in_page(const std::string& cmd, const json& args) {
  const auto result = run_in_page(view(), "try { return { ok: true, value: await window.__ZELVIN__.core.invoke(" +
                                              js_literal(cmd) + ", " + args.dump() +
                                              ") }; } catch (e) { return { ok: false, error: e }; }");
  EXPECT_TRUE(result.ok) << result.error;
  return result.value;
}

// ---- The window ----

TEST(ShellWindow, OpensCentredAtItsSizeAndKeepsItsMinimum) {
  GtkWindow* window = backend->window();
  ASSERT_NE(window, nullptr);
  // Size and position mean little before the window is mapped, and the viewport is only worth
  // asking for once the page runs.
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) && page_started(); }));
  EXPECT_STREQ(gtk_window_get_title(window), "Zelvin");

  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 1200);
  EXPECT_EQ(height, 760);
  GdkRectangle screen{};
  gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gdk_display_get_default(),
                                                             gtk_widget_get_window(GTK_WIDGET(window))),
                           &screen);
  int x = 0, y = 0;
  gtk_window_get_position(window, &x, &y);
  // The monitor's own origin is added because it need not start at 0. On a 1280-pixel-wide monitor
  // at x = 0 the expected left edge is (1280 - 1200) / 2 = 40; the one pixel of slack covers
  // rounding.
  EXPECT_NEAR(x, screen.x + (screen.width - width) / 2, 1);
  EXPECT_NEAR(y, screen.y + (screen.height - height) / 2, 1);

  GdkPixbuf* icon = gtk_window_get_icon(window);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));

  // The viewport must equal the window's size, so nothing else in the window takes room from the
  // page.
  auto viewport = run_in_page(view(), "return [window.innerWidth, window.innerHeight];");
  EXPECT_EQ(viewport.value, json({1200, 760})) << viewport.error;

  // Asked to shrink below its minimum, it stops there; it grows back freely.
  gtk_window_resize(window, 700, 400);
  // Waits for any change from 1200 by 760, not for the right size, so the two checks below can
  // show the size it really took: 900 by 600 for the 700 by 400 asked.
  EXPECT_TRUE(spin_until([&] {
    gtk_window_get_size(window, &width, &height);
    return width != 1200 || height != 760;
  }));
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 600);
  gtk_window_resize(window, 1200, 760);
  // Also waits for the page's own width, so the tests that follow start from a page laid out at
  // full size. The script runs only once the window's size is right, and it turns the main loop
  // from inside this condition.
  EXPECT_TRUE(spin_until([&] {
    gtk_window_get_size(window, &width, &height);
    return width == 1200 && height == 760 &&
           run_in_page(view(), "return window.innerWidth;").value == json(1200);
  }));
}

// ---- The page ----

TEST(ShellPage, LoadsFromTheAppSchemeAndRunsItsModuleScript) {
  // Only the page's module script calls invoke; list_servers is its first call.
  ASSERT_TRUE(spin_until(page_started));
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view())), "zelvin://localhost/index.html");
  // Importing a module that is already loaded gives the same instance, so this shows that main.js
  // ran and exports navTo without starting the page a second time.
  auto page = run_in_page(view(),
                          "const s = document.querySelector('script[type=\"module\"]');"
                          "return [s && s.getAttribute('src'), typeof (await import('./main.js')).navTo];");
  EXPECT_EQ(page.value, json({"main.js", "function"})) << page.error;

  for (const shell::EmbeddedFile& file : shell::embedded_page_files()) {
    // Drops the leading slash, so "/main.js" is fetched as "main.js", relative to the page's
    // address.
    const std::string name(file.key.substr(1));
    auto fetched = run_in_page(view(), "const r = await fetch(" + js_literal(name) +
                                           "); const bytes = new Uint8Array(await r.arrayBuffer());"
                                           "return [r.status, r.headers.get('content-type'), bytes.length];");
    // The page must receive the decoded bytes, so the length is compared with plain_size and not
    // with stored_size.
    EXPECT_EQ(fetched.value, json({200, std::string(shell::content_type_for(file.key)), file.plain_size}))
        << name << " " << fetched.error;
  }
  // fetch rejects only when it gets no usable response; an error status would still resolve. Each
  // of these must therefore fail outright, and a 404 page would count as served.
  for (const std::string missing : {"nope.js", "index.htm", "/", "zelvin://elsewhere/index.html"}) {
    auto fetched = run_in_page(view(), "try { await fetch(" + js_literal(missing) +
                                           "); return 'served'; } catch (e) { return 'refused'; }");
    EXPECT_EQ(fetched.value, json("refused")) << missing;
  }
}

// ---- The command channel ----

TEST(ShellChannel, HostileTextArrivesIntactAndRunsNothing) {
  ASSERT_TRUE(spin_until(page_started));
  // Covers three trips: the text sent from the page and back (echo), sent from the handler alone
  // (fixed), and sent as a failure (rejected). The echo is compared inside the page, where the
  // original is at hand.
  auto result = run_in_page(view(), "const hostile = " + js_literal(HOSTILE) +
                                        ";"
                                        "const answer = await window.__ZELVIN__.core.invoke('test_echo', { text: hostile });"
                                        "let rejected = null;"
                                        "try { await window.__ZELVIN__.core.invoke('test_fail'); } catch (e) { rejected = e; }"
                                        "return { echoed: answer.echo === hostile, fixed: answer.fixed, rejected,"
                                        "         pwned: window.__pwned !== undefined };");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value["echoed"], true);
  EXPECT_EQ(result.value["fixed"], HOSTILE);
  EXPECT_EQ(result.value["rejected"], HOSTILE);  // the text itself, as a string
  EXPECT_EQ(result.value["pwned"], false);
}

TEST(ShellChannel, UnknownAndRefusedCallsRejectWithTheShellsText) {
  ASSERT_TRUE(spin_until(page_started));
  // "not found" is for names that nobody handles, where case counts, as List_servers shows. "not
  // allowed" is for the opener's commands when the path, the scheme or a missing url rules the
  // call out.
  const struct {
    std::string cmd;
    json args;
    std::string text;
  } cases[] = {
      {"nope_cmd", json::object(), "Command nope_cmd not found"},
      {"List_servers", json::object(), "Command List_servers not found"},
      {"plugin:opener|open_path", {{"path", "/etc"}}, "Command plugin:opener|open_path not allowed"},
      {"plugin:opener|open_url", {{"url", "file:///etc/passwd"}}, "Command plugin:opener|open_url not allowed"},
      {"plugin:opener|open_url", {{"url", "javascript:alert(1)"}}, "Command plugin:opener|open_url not allowed"},
      {"plugin:opener|open_url", json::object(), "Command plugin:opener|open_url not allowed"},
      {"plugin:window|set_title", {{"title", "x"}}, "Command plugin:window|set_title not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_in_page(c.cmd, c.args), json({{"ok", false}, {"error", c.text}})) << c.cmd << " " << c.args;
  }
}

TEST(ShellChannel, AnswersSettleInTheOrderTheyArrive) {
  ASSERT_TRUE(spin_until(page_started));
  // test_hold is called first but stays unanswered, so "now" is pushed before it; test_release
  // then frees it and "held" follows. Were answers delivered in the order of the calls, the await
  // on test_now would never end and the script would time out. The last await is needed because
  // the release's own answer may overtake the held one.
  auto order = run_in_page(view(),
                           "const core = window.__ZELVIN__.core; const order = [];"
                           "const held = core.invoke('test_hold').then((v) => order.push(v));"
                           "order.push(await core.invoke('test_now'));"
                           "await core.invoke('test_release');"
                           "await held; return order;");
  EXPECT_EQ(order.value, json({"now", "held"})) << order.error;
}

TEST(ShellChannel, DeliveredAnswersAreNotKept) {
  ASSERT_TRUE(spin_until(page_started));
  // All 300 calls are under way together, each with 10,000 characters, so about 3,000,000
  // characters are echoed before the count is taken.
  const auto delivered = run_in_page(view(),
                                     "const core = window.__ZELVIN__.core; const text = 'x'.repeat(10000);"
                                     "const calls = [];"
                                     "for (let i = 0; i < 300; i++) calls.push(core.invoke('test_echo', { text }));"
                                     "const answers = await Promise.all(calls);"
                                     "return answers.every((a) => a.echo === text);");
  EXPECT_EQ(delivered.value, json(true)) << delivered.error;
  // Promise.all has settled, so every answer has reached the page and none may still be held for
  // it.
  EXPECT_EQ(shell::GtkWindowBackend::answers_held(), 0u);
}

// ---- Links and navigation ----

void place_link(const std::string& href, const std::string& target) {
  // One link is reused for all cases, and the listeners are added only when it is created, so a
  // click is counted once. They listen in the capture phase on window, ahead of handlers on the
  // link itself, and for auxclick too, since a middle button gives no click event. The link covers
  // 300 by 100 pixels at the top left, so a click at (100, 50) lands on it.
  auto placed = run_in_page(view(), "let a = document.getElementById('smoke-link');"
                                    "if (!a) { a = document.createElement('a'); a.id = 'smoke-link'; a.textContent = 'lien';"
                                    "  a.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:100px;display:block;"
                                    "z-index:2147483647;background:#fff'; document.body.appendChild(a);"
                                    "  window.__clicks = 0; const seen = () => { window.__clicks += 1; };"
                                    "  window.addEventListener('click', seen, true); window.addEventListener('auxclick', seen, true); }"
                                    "a.href = " + js_literal(href) + "; a.target = " + js_literal(target) + "; return true;");
  ASSERT_TRUE(placed.ok) << placed.error;
}

TEST(ShellLinks, OutsideLinksGoToTheDefaultHandlerAndTheWindowStays) {
  ASSERT_TRUE(spin_until(page_started));
  // OPENED means the address reaches the log and REFUSED that the observer hears of it. BLOCKED
  // has no event to wait for, so only the comparisons of the log can catch it.
  enum Outcome { OPENED, REFUSED, BLOCKED };
  const struct {
    std::string href, target;
    unsigned button;
    GdkModifierType modifiers;
    Outcome outcome;
  } cases[] = {
      // Left alone (not a web, mail or telephone address), and WebKit never loads a local
      // file into this page; had anything opened it, it would be in the opened list.
      {"file:///etc/hostname", "_blank", 1, GdkModifierType(0), BLOCKED},
      // Opened with the default handler.
      {"https://127.0.0.1:4/blank", "_blank", 1, GdkModifierType(0), OPENED},
      {"https://127.0.0.1:4/ctrl", "", 1, GDK_CONTROL_MASK, OPENED},
      {"https://127.0.0.1:4/shift", "", 1, GDK_SHIFT_MASK, OPENED},
      {"mailto:ami@example.org", "_blank", 1, GdkModifierType(0), OPENED},
      // Followed in the window: the navigation goes to the default browser instead.
      {"https://127.0.0.1:4/followed", "", 1, GdkModifierType(0), OPENED},
      // Left alone by the click script: WebKit asks for a new window, which is refused.
      {"https://127.0.0.1:4/alt", "_blank", 1, GDK_MOD1_MASK, REFUSED},
      {"https://127.0.0.1:4/middle", "_blank", 2, GdkModifierType(0), REFUSED},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    place_link(c.href, c.target);
    // Taken before the click, since the refusal may already arrive while the loop turns for the
    // click count.
    const int refused_before = refused_navigations;
    const json clicks_before = run_in_page(view(), "return window.__clicks;").value;
    shelltest::click(view(), 100, 50, c.button, c.modifiers);
    // The page has seen this click before the link changes for the next one.
    EXPECT_TRUE(spin_until([&] { return run_in_page(view(), "return window.__clicks;").value != clicks_before; }))
        << c.href;
    if (c.outcome == OPENED) {
      expected.push_back(c.href);
      // The opener's log line comes some time after the click, hence the wait. The size must match
      // exactly: after the file case and /blank it is 1, so a file address that had been opened
      // would make it 2 and fail here.
      EXPECT_TRUE(spin_until([&] { return opened_addresses().size() == expected.size(); })) << c.href;
    } else if (c.outcome == REFUSED) {
      EXPECT_TRUE(spin_until([&] { return refused_navigations > refused_before; })) << c.href;
    }
  }
  // Compares order and content, so a refused address that was opened as well shows up as an extra
  // line.
  EXPECT_EQ(opened_addresses(), expected);
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view())), "zelvin://localhost/index.html");
}

TEST(ShellNavigation, TheWindowNeverLeavesTheAppsOrigin) {
  ASSERT_TRUE(spin_until(page_started));
  // Earlier tests may have left lines in the log, so the end of this test compares with this copy
  // and not with an empty list.
  const auto opened_before = opened_addresses();
  // (WebKit itself refuses file addresses to this page before asking.)
  for (const std::string away : {"https://127.0.0.1:4/away", "zelvin://elsewhere/index.html", "about:blank"}) {
    const int refused_before = refused_navigations;
    // The marker lives in the current document and would vanish with it, so finding it afterwards
    // proves that the page was not replaced or reloaded. Setting location.href only asks for a
    // navigation; the script still returns true.
    auto set = run_in_page(view(), "window.__stay = 'ici'; location.href = " + js_literal(away) + "; return true;");
    ASSERT_TRUE(set.ok) << set.error;
    EXPECT_TRUE(spin_until([&] { return refused_navigations > refused_before; })) << away;
    ASSERT_FALSE(refused_uris.empty());
    // The list also holds refusals from earlier cases and tests, so only its last entry belongs to
    // this one.
    EXPECT_EQ(refused_uris.back(), away);
    EXPECT_EQ(run_in_page(view(), "return window.__stay;").value, json("ici")) << away;
  }
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view())), "zelvin://localhost/index.html");
  EXPECT_EQ(opened_addresses(), opened_before);  // a script's navigation opens nothing
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);

  testkit::TempDir user;
  // These are set before the shell starts, so that it and the programs it launches use the
  // temporary folder and not the real user's data and cache.
  setenv("HOME", user.path().c_str(), 1);
  setenv("XDG_DATA_HOME", (user.path() / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (user.path() / "cache").c_str(), 1);
  open_log = user.path() / "opened.txt";
  setenv("ZELVIN_TEST_OPEN_LOG", open_log.c_str(), 1);
  testkit::FakePrograms programs;
  // Appends its first argument as one line per call. Passing the address as an argument to printf,
  // not as its format, keeps percent signs in it intact.
  programs.write_program("xdg-open", "printf '%s\\n' \"$1\" >> \"$ZELVIN_TEST_OPEN_LOG\"");

  // Stays 1 unless RUN_ALL_TESTS stores its result, so a start-up that never gets as far as the
  // tests counts as a failure.
  int status = 1;
  shell::run_with({test_handler, [&](shell::App& app) {
                     // The cast is unchecked: it relies on the app having been started with the
                     // GTK backend.
                     backend = &static_cast<shell::GtkWindowBackend&>(app.backend());
                     backend->set_observer({nullptr, [](const std::string& uri) {
                                              ++refused_navigations;
                                              refused_uris.push_back(uri);
                                            }});
                     // The tests run inside an idle callback, once the main loop is turning, and
                     // spin_until turns that same loop from within it. GLib does not dispatch a
                     // source again while its callback is still running, so these inner turns
                     // cannot start the tests twice.
                     g_idle_add(
                         [](gpointer data) -> gboolean {
                           *static_cast<int*>(data) = RUN_ALL_TESTS();
                           gtk_window_close(backend->window());
                           return G_SOURCE_REMOVE;
                         },
                         &status);
                   }});
  // _Exit does not flush stdio, so the end of the test report could be lost without this.
  std::fflush(stdout);
  // Leaves without running static destructors, so a detached answer thread that is still alive
  // never meets destroyed globals.
  std::_Exit(status);
}
