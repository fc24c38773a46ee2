#include "tests/shell/webview2_stand_in/web_view_objects_win32.h"

#include <chrono>
#include <utility>

#include "tests/shell/webview2_stand_in/event_args_win32.h"
#include "tests/shell/webview2_stand_in/page_life_win32.h"
#include "tests/shell/webview2_stand_in/stand_in_win32.h"
#include "tests/shell/webview2_stand_in/text_ledger_win32.h"

namespace zelvin::webview2_stand_in {
namespace {



// A filter's address pattern: * matches any run of characters, ? any one.
bool matches(std::wstring_view pattern, std::wstring_view text) {
  std::size_t p = 0, t = 0, star = std::wstring_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = t;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

}  // namespace

// ---- Settings ----

HRESULT Settings::get_AreDevToolsEnabled(BOOL* enabled) {
  if (HRESULT checked = check_call("ICoreWebView2Settings::get_AreDevToolsEnabled"); FAILED(checked)) return checked;
  if (enabled == nullptr) return E_POINTER;
  *enabled = dev_tools_;
  return S_OK;
}

HRESULT Settings::put_AreDevToolsEnabled(BOOL enabled) {
  if (HRESULT checked = check_call("ICoreWebView2Settings::put_AreDevToolsEnabled"); FAILED(checked)) return checked;
  dev_tools_ = enabled;
  report().note("setting", {{"name", "AreDevToolsEnabled"}, {"value", enabled != FALSE}});
  return S_OK;
}

// ---- Controller ----

Controller::Controller(HWND parent)
    : ComObject(IID_ICoreWebView2Controller), parent_(parent), view_(ComRef<View>::adopt(new View(*this))) {}

HRESULT Controller::refused(const char* method) const { return check_call(method, closed_); }

HRESULT Controller::get_IsVisible(BOOL* visible) {
  if (HRESULT checked = refused("ICoreWebView2Controller::get_IsVisible"); FAILED(checked)) return checked;
  if (visible == nullptr) return E_POINTER;
  *visible = visible_;
  return S_OK;
}

HRESULT Controller::put_IsVisible(BOOL visible) {
  if (HRESULT checked = refused("ICoreWebView2Controller::put_IsVisible"); FAILED(checked)) return checked;
  visible_ = visible;
  report().note("visible", {{"value", visible != FALSE}});
  return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds) {
  if (HRESULT checked = refused("ICoreWebView2Controller::get_Bounds"); FAILED(checked)) return checked;
  if (bounds == nullptr) return E_POINTER;
  *bounds = bounds_;
  return S_OK;
}

HRESULT Controller::put_Bounds(RECT bounds) {
  if (HRESULT checked = refused("ICoreWebView2Controller::put_Bounds"); FAILED(checked)) return checked;
  bounds_ = bounds;
  if (bounds_set_++ == 0) {
    RECT client{};
    ::GetClientRect(parent_, &client);
    report().note("first_bounds", {{"bounds", rect_json(bounds)}, {"client", rect_json(client)}});
  }
  return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
  if (HRESULT checked = refused("ICoreWebView2Controller::NotifyParentWindowPositionChanged"); FAILED(checked)) {
    return checked;
  }
  ++position_notices_;
  return S_OK;
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  if (HRESULT checked = refused("ICoreWebView2Controller::MoveFocus"); FAILED(checked)) return checked;
  report().note("focus", {{"reason", static_cast<int>(reason)}});
  return S_OK;
}

HRESULT Controller::Close() {
  if (HRESULT checked = refused("ICoreWebView2Controller::Close"); FAILED(checked)) return checked;
  closed_ = true;
  view_->drop_handlers();
  report().note("controller_closed", {{"parent_is_window", ::IsWindow(parent_) != FALSE}, {"texts", text_counts()}});
  if (stand_in()->environment) stand_in()->environment->browser_process_ends();
  return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** view) {
  if (HRESULT checked = refused("ICoreWebView2Controller::get_CoreWebView2"); FAILED(checked)) return checked;
  if (view == nullptr) return E_POINTER;
  *view = view_.get();
  (*view)->AddRef();
  return S_OK;
}

HRESULT Controller::get_ParentWindow(HWND* parent) {
  if (HRESULT checked = refused("ICoreWebView2Controller::get_ParentWindow"); FAILED(checked)) return checked;
  if (parent == nullptr) return E_POINTER;
  *parent = parent_;
  return S_OK;
}

// ---- View ----

View::View(Controller& controller)
    : ComObject(IID_ICoreWebView2), controller_(controller), settings_(ComRef<Settings>::adopt(new Settings)) {}

HRESULT View::refused(const char* method) const { return check_call(method, controller_.closed()); }

HRESULT View::get_Settings(ICoreWebView2Settings** settings) {
  if (HRESULT checked = refused("ICoreWebView2::get_Settings"); FAILED(checked)) return checked;
  if (settings == nullptr) return E_POINTER;
  *settings = settings_.get();
  (*settings)->AddRef();
  return S_OK;
}

HRESULT View::get_Source(LPWSTR* uri) {
  if (HRESULT checked = refused("ICoreWebView2::get_Source"); FAILED(checked)) return checked;
  if (uri == nullptr) return E_POINTER;
  *uri = hand_out_text(source_);
  return *uri != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT View::Navigate(LPCWSTR uri) {
  if (HRESULT checked = refused("ICoreWebView2::Navigate"); FAILED(checked)) return checked;
  if (uri == nullptr) return E_INVALIDARG;
  report().note("navigate", {{"uri", utf8(uri)}});
  const bool first = !navigated_;
  navigated_ = uri;
  if (first) {
    Controller& controller = controller_;
    stand_in()->stage.then([&controller] { play_page_life(controller); });
  }
  return S_OK;
}

HRESULT View::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                     EventRegistrationToken* token) {
  if (HRESULT checked = refused("ICoreWebView2::add_NavigationStarting"); FAILED(checked)) return checked;
  return navigation_starting_.add(handler, token);
}

HRESULT View::remove_NavigationStarting(EventRegistrationToken token) {
  if (HRESULT checked = refused("ICoreWebView2::remove_NavigationStarting"); FAILED(checked)) return checked;
  return navigation_starting_.remove(token);
}

HRESULT View::add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                       EventRegistrationToken* token) {
  if (HRESULT checked = refused("ICoreWebView2::add_WebResourceRequested"); FAILED(checked)) return checked;
  return resource_requested_.add(handler, token);
}

HRESULT View::remove_WebResourceRequested(EventRegistrationToken token) {
  if (HRESULT checked = refused("ICoreWebView2::remove_WebResourceRequested"); FAILED(checked)) return checked;
  return resource_requested_.remove(token);
}

HRESULT View::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (HRESULT checked = refused("ICoreWebView2::AddWebResourceRequestedFilter"); FAILED(checked)) return checked;
  if (uri == nullptr) return E_INVALIDARG;
  filters_.emplace_back(uri, context);
  report().note("filter", {{"uri", utf8(uri)}, {"context", static_cast<int>(context)}});
  return S_OK;
}

HRESULT View::RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (HRESULT checked = refused("ICoreWebView2::RemoveWebResourceRequestedFilter"); FAILED(checked)) return checked;
  if (uri == nullptr) return E_INVALIDARG;
  std::erase_if(filters_, [&](const auto& filter) { return filter.first == uri && filter.second == context; });
  return S_OK;
}

HRESULT View::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                     EventRegistrationToken* token) {
  if (HRESULT checked = refused("ICoreWebView2::add_WebMessageReceived"); FAILED(checked)) return checked;
  return message_received_.add(handler, token);
}

HRESULT View::remove_WebMessageReceived(EventRegistrationToken token) {
  if (HRESULT checked = refused("ICoreWebView2::remove_WebMessageReceived"); FAILED(checked)) return checked;
  return message_received_.remove(token);
}

HRESULT View::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                     EventRegistrationToken* token) {
  if (HRESULT checked = refused("ICoreWebView2::add_NewWindowRequested"); FAILED(checked)) return checked;
  return new_window_requested_.add(handler, token);
}

HRESULT View::remove_NewWindowRequested(EventRegistrationToken token) {
  if (HRESULT checked = refused("ICoreWebView2::remove_NewWindowRequested"); FAILED(checked)) return checked;
  return new_window_requested_.remove(token);
}

HRESULT View::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  if (HRESULT checked = refused("ICoreWebView2::AddScriptToExecuteOnDocumentCreated"); FAILED(checked)) {
    return checked;
  }
  if (script == nullptr) return E_INVALIDARG;
  const int index = scripts_added_++;
  report().note("script", {{"index", index}, {"text", utf8(script)}, {"after_navigate", navigated_.has_value()}});
  if (handler != nullptr) {
    auto held = ComRef<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler);
    stand_in()->stage.then([held, index] {
      const std::wstring id = L"stand-in-script-" + std::to_wstring(index);
      held->Invoke(S_OK, id.c_str());
    });
  }
  return S_OK;
}

HRESULT View::PostWebMessageAsJson(LPCWSTR json_text) {
  if (HRESULT checked = refused("ICoreWebView2::PostWebMessageAsJson"); FAILED(checked)) return checked;
  if (json_text == nullptr) return E_INVALIDARG;
  posted_.emplace_back(json_text);
  report().note("posted", {{"json", utf8(json_text)}});
  return S_OK;
}

HRESULT View::PostWebMessageAsString(LPCWSTR text) {
  if (HRESULT checked = refused("ICoreWebView2::PostWebMessageAsString"); FAILED(checked)) return checked;
  report().note("posted_string", {{"text", utf8(text)}});
  return S_OK;
}

View::NavigationOutcome View::navigation_starting(const std::wstring& uri, bool user_initiated) {
  auto args = ComRef<NavigationStartingArgs>::adopt(new NavigationStartingArgs(uri, user_initiated, ++navigation_ids_));
  NavigationOutcome outcome;
  for (const auto& handler : navigation_starting_.all()) {
    handler->Invoke(this, args.get());
    ++outcome.handlers;
  }
  outcome.cancelled = args->cancelled();
  if (!outcome.cancelled) source_ = uri;
  return outcome;
}

View::ResourceOutcome View::resource_requested(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  ResourceOutcome outcome;
  for (const auto& [pattern, filter_context] : filters_) {
    if (matches(pattern, uri) && (filter_context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter_context == context)) {
      outcome.filtered = true;
    }
  }
  if (!outcome.filtered) return outcome;
  auto args = ComRef<ResourceRequestedArgs>::adopt(new ResourceRequestedArgs(uri, context));
  for (const auto& handler : resource_requested_.all()) handler->Invoke(this, args.get());
  if (args->foreign_response()) report().note("foreign_response", {{"uri", utf8(uri.c_str())}});
  outcome.response = args->response();
  return outcome;
}

void View::message_received(const std::wstring& source, const std::wstring& json_text) {
  auto args = ComRef<MessageArgs>::adopt(new MessageArgs(source, json_text));
  for (const auto& handler : message_received_.all()) handler->Invoke(this, args.get());
}

View::NewWindowOutcome View::new_window_requested(const std::wstring& uri, bool user_initiated) {
  auto args = ComRef<NewWindowArgs>::adopt(new NewWindowArgs(uri, user_initiated));
  for (const auto& handler : new_window_requested_.all()) handler->Invoke(this, args.get());
  return {args->handled(), args->new_window_given()};
}

void View::drop_handlers() {
  navigation_starting_.clear();
  resource_requested_.clear();
  message_received_.clear();
  new_window_requested_.clear();
}

// ---- Environment ----

HRESULT Environment::QueryInterface(REFIID iid, void** out) {
  for (const IID* continued : {&IID_ICoreWebView2Environment2, &IID_ICoreWebView2Environment3,
                               &IID_ICoreWebView2Environment4, &IID_ICoreWebView2Environment5}) {
    if (out != nullptr && IsEqualIID(iid, *continued)) {
      *out = static_cast<ICoreWebView2Environment5*>(this);
      AddRef();
      return S_OK;
    }
  }
  return ComObject::QueryInterface(iid, out);
}

HRESULT Environment::add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                              EventRegistrationToken* token) {
  if (HRESULT checked = check_call("ICoreWebView2Environment5::add_BrowserProcessExited"); FAILED(checked)) {
    return checked;
  }
  return browser_exited_.add(handler, token);
}

HRESULT Environment::remove_BrowserProcessExited(EventRegistrationToken token) {
  if (HRESULT checked = check_call("ICoreWebView2Environment5::remove_BrowserProcessExited"); FAILED(checked)) {
    return checked;
  }
  return browser_exited_.remove(token);
}

void Environment::browser_process_ends() {
  if (stand_in()->play.value("browser_exit", "") == "never") return;
  stand_in()->stage.when(
      [] { return true; },
      [this] {
        const auto handlers = browser_exited_.all();
        report().note("browser_exited", {{"handlers", handlers.size()}});
        auto args = ComRef<BrowserExitedArgs>::adopt(new BrowserExitedArgs());
        for (const auto& handler : handlers) handler->Invoke(this, args.get());
      },
      std::chrono::seconds(10), [] {});
}

HRESULT Environment::CreateCoreWebView2Controller(HWND parent,
                                                  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (HRESULT checked = check_call("ICoreWebView2Environment::CreateCoreWebView2Controller"); FAILED(checked)) {
    return checked;
  }
  if (handler == nullptr) return E_POINTER;
  if (!::IsWindow(parent)) {
    report().note("controller_asked", {{"parent_is_window", false}});
    return E_INVALIDARG;
  }
  // The window has the focus, as a window just shown on a desktop has, while its view is
  // still on its way.
  ::SetFocus(parent);
  report().note("controller_asked", {{"parent_is_window", true}, {"parent_has_focus", ::GetFocus() == parent}});
  auto held = ComRef<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
  if (const auto failure = failure_asked("controller")) {
    stand_in()->stage.then([held, failure] { held->Invoke(*failure, nullptr); });
    return S_OK;
  }
  controller_ = ComRef<Controller>::adopt(new Controller(parent));
  Controller* controller = controller_.get();
  stand_in()->stage.then([held, controller] { held->Invoke(S_OK, controller); });
  return S_OK;
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** response) {
  if (HRESULT checked = check_call("ICoreWebView2Environment::CreateWebResourceResponse"); FAILED(checked)) {
    return checked;
  }
  if (response == nullptr) return E_POINTER;
  *response = new Response(content, status, reason != nullptr ? reason : L"", headers != nullptr ? headers : L"");
  return S_OK;
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* version) {
  if (HRESULT checked = check_call("ICoreWebView2Environment::get_BrowserVersionString"); FAILED(checked)) {
    return checked;
  }
  if (version == nullptr) return E_POINTER;
  *version = hand_out_text(STAND_IN_VERSION);
  return *version != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace zelvin::webview2_stand_in
