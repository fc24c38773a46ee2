#include "shell/window_com_win32.h"

namespace zelvin::shell::win32 {
namespace {

HRESULT hand_out(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = co_text(text);
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT hand_out(BOOL value, BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace

SchemeRegistration::SchemeRegistration(std::wstring name, std::vector<std::wstring> allowed_origins)
    : ComObject(IID_ICoreWebView2CustomSchemeRegistration),
      name_(std::move(name)),
      origins_(std::move(allowed_origins)) {}

HRESULT SchemeRegistration::get_SchemeName(LPWSTR* name) { return hand_out(name_, name); }
HRESULT SchemeRegistration::get_TreatAsSecure(BOOL* value) { return hand_out(secure_, value); }
HRESULT SchemeRegistration::put_TreatAsSecure(BOOL value) {
  secure_ = value;
  return S_OK;
}
HRESULT SchemeRegistration::get_HasAuthorityComponent(BOOL* value) { return hand_out(authority_, value); }
HRESULT SchemeRegistration::put_HasAuthorityComponent(BOOL value) {
  authority_ = value;
  return S_OK;
}

HRESULT SchemeRegistration::GetAllowedOrigins(UINT32* count, LPWSTR** origins) {
  if (count == nullptr || origins == nullptr) return E_POINTER;
  *count = 0;
  *origins = nullptr;
  if (origins_.empty()) return S_OK;
  auto* list = static_cast<LPWSTR*>(::CoTaskMemAlloc(origins_.size() * sizeof(LPWSTR)));
  if (list == nullptr) return E_OUTOFMEMORY;
  for (std::size_t i = 0; i < origins_.size(); ++i) list[i] = co_text(origins_[i]);
  *count = static_cast<UINT32>(origins_.size());
  *origins = list;
  return S_OK;
}

HRESULT SchemeRegistration::SetAllowedOrigins(UINT32 count, LPCWSTR* origins) {
  if (count > 0 && origins == nullptr) return E_POINTER;
  origins_.assign(origins, origins + count);
  return S_OK;
}

EnvironmentOptions::EnvironmentOptions(std::wstring target_version)
    : ComObject(IID_ICoreWebView2EnvironmentOptions, IID_ICoreWebView2EnvironmentOptions4),
      target_version_(std::move(target_version)) {}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) { return hand_out(arguments_, value); }
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  arguments_ = value != nullptr ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) { return hand_out(language_, value); }
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
  language_ = value != nullptr ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return hand_out(target_version_, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  target_version_ = value != nullptr ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  return hand_out(single_sign_on_, allow);
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  single_sign_on_ = allow;
  return S_OK;
}

HRESULT EnvironmentOptions::GetCustomSchemeRegistrations(UINT32* count,
                                                          ICoreWebView2CustomSchemeRegistration*** registrations) {
  if (count == nullptr || registrations == nullptr) return E_POINTER;
  *count = 0;
  *registrations = nullptr;
  if (schemes_.empty()) return S_OK;
  auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
      ::CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
  if (list == nullptr) return E_OUTOFMEMORY;
  for (std::size_t i = 0; i < schemes_.size(); ++i) {
    list[i] = schemes_[i].get();
    list[i]->AddRef();
  }
  *count = static_cast<UINT32>(schemes_.size());
  *registrations = list;
  return S_OK;
}

HRESULT EnvironmentOptions::SetCustomSchemeRegistrations(UINT32 count,
                                                          ICoreWebView2CustomSchemeRegistration** registrations) {
  if (count > 0 && registrations == nullptr) return E_POINTER;
  schemes_.clear();
  for (UINT32 i = 0; i < count; ++i) schemes_.push_back(ComRef<ICoreWebView2CustomSchemeRegistration>::share(registrations[i]));
  return S_OK;
}

}  // namespace zelvin::shell::win32
