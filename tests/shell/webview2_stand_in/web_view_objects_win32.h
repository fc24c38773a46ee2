#pragma once
// The web view's objects as the stand-in loader plays them: the environment, its
// controller and web view, the view's settings, and the objects of one web resource
// request. Each plays only the methods that a page's life in the program needs; every
// other method is Unplayed_* (E_NOTIMPL, and noted). Every played method is called on the
// window's thread, as with a real web view: a call from another thread is noted and
// refused; so is a call after the controller was closed.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/window_com_win32.h"
#include "tests/shell/webview2_stand_in/unplayed.h"

namespace zelvin::webview2_stand_in {

using shell::win32::ComObject;
using shell::win32::ComRef;

// The handlers added to one event, by token.
template <typename Handler>
class Handlers {
 public:
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    token->value = next_++;
    list_.emplace_back(token->value, ComRef<Handler>::share(handler));
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    std::erase_if(list_, [&](const auto& entry) { return entry.first == token.value; });
    return S_OK;
  }
  // A copy: a handler may add or remove handlers while it runs.
  std::vector<ComRef<Handler>> all() const {
    std::vector<ComRef<Handler>> copy;
    for (const auto& entry : list_) copy.push_back(entry.second);
    return copy;
  }
  void clear() { list_.clear(); }

 private:
  std::int64_t next_ = 1;
  std::vector<std::pair<std::int64_t, ComRef<Handler>>> list_;
};

class Settings final : public ComObject<Unplayed_ICoreWebView2Settings> {
 public:
  Settings() : ComObject(IID_ICoreWebView2Settings) {}
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* enabled) override;
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) override;

 private:
  BOOL dev_tools_ = TRUE;
};

class Response final : public ComObject<Unplayed_ICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content, int status, std::wstring reason, std::wstring headers);
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override;
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

  int status() const { return status_; }
  const std::wstring& reason() const { return reason_; }
  const std::wstring& headers() const { return headers_; }
  // The whole content read from where the stream stands, as a web view reads it; nothing
  // without a content stream.
  std::optional<std::string> read_content() const;

 private:
  ComRef<IStream> content_;
  int status_;
  std::wstring reason_, headers_;
};

class View;

class Controller final : public ComObject<Unplayed_ICoreWebView2Controller> {
 public:
  explicit Controller(HWND parent);
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;

  HWND parent() const { return parent_; }
  View& view() { return *view_.get(); }
  bool closed() const { return closed_; }
  const RECT& bounds() const { return bounds_; }
  int bounds_set() const { return bounds_set_; }
  int position_notices() const { return position_notices_; }

 private:
  HRESULT refused(const char* method) const;

  HWND parent_;
  ComRef<View> view_;
  BOOL visible_ = TRUE;
  RECT bounds_{};
  int bounds_set_ = 0;
  int position_notices_ = 0;
  bool closed_ = false;
};

class View final : public ComObject<Unplayed_ICoreWebView2> {
 public:
  explicit View(Controller& controller);
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;

  // What the play raises. Each returns what the program's handlers made of the event.
  struct NavigationOutcome {
    bool cancelled = false;
    int handlers = 0;
  };
  NavigationOutcome navigation_starting(const std::wstring& uri, bool user_initiated);
  struct ResourceOutcome {
    bool filtered = false;  // a filter of the view matches the address and its context
    ComRef<Response> response;
  };
  ResourceOutcome resource_requested(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
  void message_received(const std::wstring& source, const std::wstring& json);
  struct NewWindowOutcome {
    bool handled = false;
    bool new_window_given = false;
  };
  NewWindowOutcome new_window_requested(const std::wstring& uri, bool user_initiated);

  // Whether Navigate has been called, and the page it asked for.
  const std::optional<std::wstring>& navigated() const { return navigated_; }
  // The JSON texts the program posted to the page, in order.
  const std::vector<std::wstring>& posted() const { return posted_; }
  // The program's handlers go when the controller is closed.
  void drop_handlers();

 private:
  HRESULT refused(const char* method) const;

  Controller& controller_;
  ComRef<Settings> settings_;
  std::wstring source_ = L"about:blank";
  std::optional<std::wstring> navigated_;
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters_;
  int scripts_added_ = 0;
  std::uint64_t navigation_ids_ = 0;
  std::vector<std::wstring> posted_;
  Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_;
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> message_received_;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
};

class Environment final : public ComObject<Unplayed_ICoreWebView2Environment5> {
 public:
  Environment() : ComObject(IID_ICoreWebView2Environment) {}
  // Answers for the interface's continuations too: one object, as the runtime's.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
  HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) override;

  // The one controller asked for, once it is made.
  Controller* controller() { return controller_.get(); }
  // Once its last controller is closed the browser process ends, as a real one does: later,
  // from the thread's message loop, with its files written. It is noted ("browser_exited")
  // and the handlers hear of it; play.json's "browser_exit": "never" keeps it running.
  void browser_process_ends();

 private:
  ComRef<Controller> controller_;
  Handlers<ICoreWebView2BrowserProcessExitedEventHandler> browser_exited_;
};

// The version the stand-in says it is.
inline constexpr const wchar_t* STAND_IN_VERSION = L"131.0.2903.40";

}  // namespace zelvin::webview2_stand_in
