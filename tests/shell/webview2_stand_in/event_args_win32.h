#pragma once
// The arguments of the events the stand-in raises, and the request of a web resource.

#include <string>

#include "tests/shell/webview2_stand_in/web_view_objects_win32.h"

namespace zelvin::webview2_stand_in {

class NavigationStartingArgs final : public ComObject<Unplayed_ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::wstring uri, bool user_initiated, std::uint64_t id);
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) override;
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) override;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

  bool cancelled() const { return cancel_ != FALSE; }

 private:
  std::wstring uri_;
  BOOL user_initiated_;
  std::uint64_t id_;
  BOOL cancel_ = FALSE;
};

class BrowserExitedArgs final : public ComObject<Unplayed_ICoreWebView2BrowserProcessExitedEventArgs> {
 public:
  BrowserExitedArgs() : ComObject(IID_ICoreWebView2BrowserProcessExitedEventArgs) {}
  HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* kind) override;
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override;
};

class Request final : public ComObject<Unplayed_ICoreWebView2WebResourceRequest> {
 public:
  explicit Request(std::wstring uri);
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override;

 private:
  std::wstring uri_;
};

class ResourceRequestedArgs final : public ComObject<Unplayed_ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  ResourceRequestedArgs(std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;

  // The response the program put, when it is one the environment made.
  ComRef<Response> response() const;
  bool foreign_response() const { return foreign_; }

 private:
  ComRef<Request> request_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  ComRef<ICoreWebView2WebResourceResponse> response_;
  bool foreign_ = false;
};

class MessageArgs final : public ComObject<Unplayed_ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::wstring source, std::wstring json);
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override;
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override;
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override;

 private:
  std::wstring source_, json_;
};

class NewWindowArgs final : public ComObject<Unplayed_ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowArgs(std::wstring uri, bool user_initiated);
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override;
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) override;

  bool handled() const { return handled_ != FALSE; }
  bool new_window_given() const { return static_cast<bool>(new_window_); }

 private:
  std::wstring uri_;
  BOOL user_initiated_;
  BOOL handled_ = FALSE;
  ComRef<ICoreWebView2> new_window_;
};

}  // namespace zelvin::webview2_stand_in
