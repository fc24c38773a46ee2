#include "tests/shell/webview2_stand_in/page_life_win32.h"

#include <chrono>
#include <set>
#include <string>

#include "tests/shell/webview2_stand_in/stand_in_win32.h"

namespace zelvin::webview2_stand_in {
namespace {

constexpr int DEFAULT_ANSWER_WAIT_MS = 20000;
constexpr std::chrono::milliseconds CLOSE_WAIT{10000};
constexpr std::chrono::milliseconds SETTLE_EXTRA{200};

const json& play() { return stand_in()->play; }

// "zelvin://localhost/index.html" -> "zelvin://localhost"
std::string origin_of(const std::string& uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string::npos) return uri;
  return uri.substr(0, uri.find('/', scheme_end + 3));
}

COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_for(const std::string& path) {
  if (path.ends_with(".html")) return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
  if (path.ends_with(".js")) return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT;
  if (path.ends_with(".css")) return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET;
  return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

void close_window(Controller& controller) {
  report().note("closing");
  ::PostMessageW(controller.parent(), WM_CLOSE, 0, 0);
  stand_in()->stage.when([&controller] { return controller.closed(); }, [] {}, CLOSE_WAIT,
                         [] { report().note("not_closed"); });
}

void ask_for_pages(View& view, const std::string& origin) {
  int index = 0;
  for (const json& entry : play().value("pages", json::array())) {
    const std::string path = entry.get<std::string>();
    const std::string uri = origin + path;
    const View::ResourceOutcome outcome = view.resource_requested(wide(uri), context_for(path));
    json seen = {{"path", path}, {"uri", uri}, {"filtered", outcome.filtered}, {"response", nullptr}};
    if (outcome.response) {
      const Response& response = *outcome.response.get();
      json answer = {{"status", response.status()},
                     {"reason", utf8(response.reason().c_str())},
                     {"headers", utf8(response.headers().c_str())},
                     {"body_file", nullptr}};
      if (const auto body = response.read_content()) {
        answer["body_file"] = report().keep("body-" + std::to_string(index) + ".bin", *body);
      }
      seen["response"] = std::move(answer);
    }
    report().note("resource", std::move(seen));
    ++index;
  }
}

// The ids the program has answered so far.
std::set<double> answered_ids(const View& view) {
  std::set<double> ids;
  for (const std::wstring& text : view.posted()) {
    try {
      const json message = json::parse(utf8(text.c_str()));
      if (message.is_object() && message.contains("id") && message["id"].is_number()) {
        ids.insert(message["id"].get<double>());
      }
    } catch (const json::exception&) {
    }
  }
  return ids;
}

View::NavigationOutcome raise_navigation(View& view, const json& navigation) {
  const std::string uri = navigation.at("uri").get<std::string>();
  const bool user = navigation.value("user_initiated", true);
  const View::NavigationOutcome outcome = view.navigation_starting(wide(uri), user);
  report().note("navigation", {{"uri", uri}, {"user_initiated", user}, {"cancelled", outcome.cancelled},
                               {"handlers", outcome.handlers}});
  return outcome;
}

// Posts the calls, and raises the navigations between them, all in one turn: no answer can
// come in between. Returns the ids whose answers are awaited.
std::set<double> post_calls(View& view, const std::string& page, const json& round) {
  std::set<double> awaited;
  for (const json& entry : round) {
    if (entry.contains("navigation")) {
      raise_navigation(view, entry["navigation"]);
      continue;
    }
    const json message = {{"id", entry.at("id")}, {"body", entry.at("body")}};
    const std::string source = entry.value("source", page);
    report().note("call", {{"id", entry.at("id")}, {"source", source}});
    if (entry.value("answered", true)) awaited.insert(entry.at("id").get<double>());
    view.message_received(wide(source), wide(message.dump()));
  }
  return awaited;
}

void leave_and_close(Controller& controller) {
  View& view = controller.view();
  for (const json& navigation : play().value("navigations", json::array())) raise_navigation(view, navigation);
  for (const json& request : play().value("new_windows", json::array())) {
    const std::string uri = request.at("uri").get<std::string>();
    const bool user = request.value("user_initiated", true);
    const View::NewWindowOutcome outcome = view.new_window_requested(wide(uri), user);
    report().note("new_window", {{"uri", uri}, {"user_initiated", user}, {"handled", outcome.handled},
                                 {"new_window_given", outcome.new_window_given}});
  }

  const HWND window = controller.parent();
  if (play().contains("resize")) {
    const json& size = play()["resize"];
    const int set_before = controller.bounds_set();
    ::SetWindowPos(window, nullptr, 0, 0, size.at(0).get<int>(), size.at(1).get<int>(),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client;
    ::GetClientRect(window, &client);
    report().note("resized", {{"client", rect_json(client)}, {"bounds", rect_json(controller.bounds())},
                              {"bounds_set", controller.bounds_set() - set_before}});
  }
  if (play().contains("move")) {
    const json& place = play()["move"];
    const int before = controller.position_notices();
    const RECT bounds_before = controller.bounds();
    ::SetWindowPos(window, nullptr, place.at(0).get<int>(), place.at(1).get<int>(), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT outer;
    ::GetWindowRect(window, &outer);
    report().note("moved", {{"window", rect_json(outer)}, {"position_notices", controller.position_notices() - before},
                            {"bounds_kept", ::EqualRect(&bounds_before, &controller.bounds()) != FALSE}});
  }
  close_window(controller);
}

// Posts one round of calls, waits for its answers, then plays the next round; the window
// is left and closed after the last.
void play_round(Controller& controller, std::size_t index) {
  const json rounds = play().value("rounds", json::array());
  if (index >= rounds.size()) {
    leave_and_close(controller);
    return;
  }
  View& view = controller.view();
  const std::set<double> ids = post_calls(view, utf8(view.navigated()->c_str()), rounds[index]);
  const auto all_answered = [&view, ids] {
    const std::set<double> answered = answered_ids(view);
    for (double id : ids) {
      if (!answered.contains(id)) return false;
    }
    return true;
  };
  const std::chrono::milliseconds limit(play().value("answer_wait_ms", DEFAULT_ANSWER_WAIT_MS));
  // Answers that should not come at all get as long again as the awaited ones took, and
  // a little more.
  const auto started = std::chrono::steady_clock::now();
  const auto settle_then_go_on = [&controller, index, started] {
    const auto waited = std::chrono::steady_clock::now() - started;
    stand_in()->stage.when(
        [started, waited] { return std::chrono::steady_clock::now() - started >= 2 * waited + SETTLE_EXTRA; },
        [&controller, index] { play_round(controller, index + 1); }, std::chrono::seconds(60), [] {});
  };
  stand_in()->stage.when(all_answered, settle_then_go_on, limit, [&controller] {
    report().note("answers_late");
    leave_and_close(controller);
  });
}

}  // namespace

void play_page_life(Controller& controller) {
  View& view = controller.view();
  const std::string page = utf8(view.navigated()->c_str());
  const View::NavigationOutcome own = view.navigation_starting(*view.navigated(), false);
  report().note("navigation", {{"uri", page}, {"user_initiated", false}, {"cancelled", own.cancelled},
                               {"handlers", own.handlers}});
  if (own.cancelled) {
    report().note("play_failed", {{"why", "the page's own navigation was cancelled"}});
    close_window(controller);
    return;
  }
  ask_for_pages(view, origin_of(page));

  play_round(controller, 0);
}

}  // namespace zelvin::webview2_stand_in
