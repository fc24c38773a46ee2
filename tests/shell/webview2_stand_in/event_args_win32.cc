#include "tests/shell/webview2_stand_in/event_args_win32.h"

#include <utility>

#include "tests/shell/webview2_stand_in/stand_in_win32.h"
#include "tests/shell/webview2_stand_in/text_ledger_win32.h"

namespace zelvin::webview2_stand_in {
namespace {


HRESULT hand_out(const std::wstring& text, LPWSTR* out) {
  if (HRESULT checked = check_call("event argument"); FAILED(checked)) return checked;
  if (out == nullptr) return E_POINTER;
  *out = hand_out_text(text);
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

template <typename T>
HRESULT hand_out(T value, T* out) {
  if (HRESULT checked = check_call("event argument"); FAILED(checked)) return checked;
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

template <typename T>
HRESULT hand_out(const ComRef<T>& object, T** out) {
  if (HRESULT checked = check_call("event argument"); FAILED(checked)) return checked;
  if (out == nullptr) return E_POINTER;
  *out = object.get();
  if (*out != nullptr) (*out)->AddRef();
  return S_OK;
}

HRESULT take(BOOL value, BOOL& into) {
  if (HRESULT checked = check_call("event argument"); FAILED(checked)) return checked;
  into = value;
  return S_OK;
}

}  // namespace

NavigationStartingArgs::NavigationStartingArgs(std::wstring uri, bool user_initiated, std::uint64_t id)
    : ComObject(IID_ICoreWebView2NavigationStartingEventArgs),
      uri_(std::move(uri)),
      user_initiated_(user_initiated ? TRUE : FALSE),
      id_(id) {}

HRESULT NavigationStartingArgs::get_Uri(LPWSTR* uri) { return hand_out(uri_, uri); }
HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* user_initiated) {
  return hand_out(user_initiated_, user_initiated);
}
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* redirected) { return hand_out(BOOL{FALSE}, redirected); }
HRESULT NavigationStartingArgs::get_Cancel(BOOL* cancel) { return hand_out(cancel_, cancel); }
HRESULT NavigationStartingArgs::put_Cancel(BOOL cancel) { return take(cancel, cancel_); }
HRESULT NavigationStartingArgs::get_NavigationId(UINT64* id) { return hand_out(UINT64{id_}, id); }

HRESULT BrowserExitedArgs::get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* kind) {
  if (kind == nullptr) return E_POINTER;
  *kind = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL;
  return S_OK;
}

HRESULT BrowserExitedArgs::get_BrowserProcessId(UINT32* id) {
  if (id == nullptr) return E_POINTER;
  *id = ::GetCurrentProcessId();
  return S_OK;
}

Request::Request(std::wstring uri) : ComObject(IID_ICoreWebView2WebResourceRequest), uri_(std::move(uri)) {}

HRESULT Request::get_Uri(LPWSTR* uri) { return hand_out(uri_, uri); }
HRESULT Request::get_Method(LPWSTR* method) { return hand_out(std::wstring(L"GET"), method); }

ResourceRequestedArgs::ResourceRequestedArgs(std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
    : ComObject(IID_ICoreWebView2WebResourceRequestedEventArgs),
      request_(ComRef<Request>::adopt(new Request(std::move(uri)))),
      context_(context) {}

HRESULT ResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** request) {
  if (HRESULT checked = check_call("ICoreWebView2WebResourceRequestedEventArgs::get_Request"); FAILED(checked)) {
    return checked;
  }
  if (request == nullptr) return E_POINTER;
  *request = request_.get();
  (*request)->AddRef();
  return S_OK;
}

HRESULT ResourceRequestedArgs::get_Response(ICoreWebView2WebResourceResponse** response) {
  return hand_out(response_, response);
}

HRESULT ResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
  if (HRESULT checked = check_call("ICoreWebView2WebResourceRequestedEventArgs::put_Response"); FAILED(checked)) {
    return checked;
  }
  response_ = ComRef<ICoreWebView2WebResourceResponse>::share(response);
  foreign_ = response != nullptr && dynamic_cast<Response*>(response) == nullptr;
  return S_OK;
}

HRESULT ResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  return hand_out(context_, context);
}

ComRef<Response> ResourceRequestedArgs::response() const {
  return ComRef<Response>::share(dynamic_cast<Response*>(response_.get()));
}

MessageArgs::MessageArgs(std::wstring source, std::wstring json)
    : ComObject(IID_ICoreWebView2WebMessageReceivedEventArgs), source_(std::move(source)), json_(std::move(json)) {}

HRESULT MessageArgs::get_Source(LPWSTR* source) { return hand_out(source_, source); }
HRESULT MessageArgs::get_WebMessageAsJson(LPWSTR* json) { return hand_out(json_, json); }
// The transport posts objects, never a bare string: as a web view does, this refuses.
HRESULT MessageArgs::TryGetWebMessageAsString(LPWSTR* text) {
  if (HRESULT checked = check_call("ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString");
      FAILED(checked)) {
    return checked;
  }
  if (text != nullptr) *text = nullptr;
  return E_INVALIDARG;
}

NewWindowArgs::NewWindowArgs(std::wstring uri, bool user_initiated)
    : ComObject(IID_ICoreWebView2NewWindowRequestedEventArgs),
      uri_(std::move(uri)),
      user_initiated_(user_initiated ? TRUE : FALSE) {}

HRESULT NewWindowArgs::get_Uri(LPWSTR* uri) { return hand_out(uri_, uri); }
HRESULT NewWindowArgs::put_NewWindow(ICoreWebView2* window) {
  if (HRESULT checked = check_call("ICoreWebView2NewWindowRequestedEventArgs::put_NewWindow"); FAILED(checked)) {
    return checked;
  }
  new_window_ = ComRef<ICoreWebView2>::share(window);
  return S_OK;
}
HRESULT NewWindowArgs::get_NewWindow(ICoreWebView2** window) { return hand_out(new_window_, window); }
HRESULT NewWindowArgs::put_Handled(BOOL handled) { return take(handled, handled_); }
HRESULT NewWindowArgs::get_Handled(BOOL* handled) { return hand_out(handled_, handled); }
HRESULT NewWindowArgs::get_IsUserInitiated(BOOL* user_initiated) { return hand_out(user_initiated_, user_initiated); }

}  // namespace zelvin::webview2_stand_in
