// The web resource response the stand-in's environment makes for the program: what the
// program puts in is kept, and read back for the report.
#include "tests/shell/webview2_stand_in/web_view_objects_win32.h"

#include <optional>
#include <string>
#include <utility>

#include "tests/shell/webview2_stand_in/stand_in_win32.h"
#include "tests/shell/webview2_stand_in/text_ledger_win32.h"

namespace zelvin::webview2_stand_in {

Response::Response(IStream* content, int status, std::wstring reason, std::wstring headers)
    : ComObject(IID_ICoreWebView2WebResourceResponse),
      content_(ComRef<IStream>::share(content)),
      status_(status),
      reason_(std::move(reason)),
      headers_(std::move(headers)) {}

HRESULT Response::get_Content(IStream** content) {
  if (HRESULT checked = check_call("ICoreWebView2WebResourceResponse::get_Content"); FAILED(checked)) return checked;
  if (content == nullptr) return E_POINTER;
  *content = content_.get();
  if (*content != nullptr) (*content)->AddRef();
  return S_OK;
}

HRESULT Response::put_Content(IStream* content) {
  if (HRESULT checked = check_call("ICoreWebView2WebResourceResponse::put_Content"); FAILED(checked)) return checked;
  content_ = ComRef<IStream>::share(content);
  return S_OK;
}

HRESULT Response::get_StatusCode(int* status) {
  if (HRESULT checked = check_call("ICoreWebView2WebResourceResponse::get_StatusCode"); FAILED(checked)) return checked;
  if (status == nullptr) return E_POINTER;
  *status = status_;
  return S_OK;
}

HRESULT Response::put_StatusCode(int status) {
  if (HRESULT checked = check_call("ICoreWebView2WebResourceResponse::put_StatusCode"); FAILED(checked)) return checked;
  status_ = status;
  return S_OK;
}

HRESULT Response::get_ReasonPhrase(LPWSTR* reason) {
  if (HRESULT checked = check_call("ICoreWebView2WebResourceResponse::get_ReasonPhrase"); FAILED(checked)) {
    return checked;
  }
  if (reason == nullptr) return E_POINTER;
  *reason = hand_out_text(reason_);
  return *reason != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT Response::put_ReasonPhrase(LPCWSTR reason) {
  if (HRESULT checked = check_call("ICoreWebView2WebResourceResponse::put_ReasonPhrase"); FAILED(checked)) {
    return checked;
  }
  reason_ = reason != nullptr ? reason : L"";
  return S_OK;
}

std::optional<std::string> Response::read_content() const {
  if (!content_) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  for (;;) {
    ULONG got = 0;
    const HRESULT read = content_->Read(buffer, sizeof buffer, &got);
    bytes.append(buffer, got);
    if (FAILED(read) || read == S_FALSE || got == 0) break;
  }
  return bytes;
}

}  // namespace zelvin::webview2_stand_in
