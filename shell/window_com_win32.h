#pragma once
// Internal to the Windows window: the few COM objects that WebView2 asks of its host (its
// callbacks, the environment's options, the app scheme's registration), written by hand
// because mingw has no WRL to make them, and an owning reference.

#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "WebView2.h"

namespace zelvin::shell::win32 {

// Owns one COM reference.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference that the caller owns.
  static ComRef adopt(T* p) {
    ComRef r;
    r.p_ = p;
    return r;
  }
  ComRef(const ComRef& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComRef() { reset(); }

  // Keeps its own reference to `p`.
  static ComRef share(T* p) {
    if (p) p->AddRef();
    return adopt(p);
  }
  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out parameters: releases what it held.
  T** put() {
    reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

// A copy of a UTF-16 text in memory from CoTaskMemAlloc, as COM out parameters hand over.
inline LPWSTR co_text(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
  return copy;
}

// The reference count and IUnknown of an object with the given interfaces; the first one
// also answers for IUnknown.
template <typename First, typename... Rest>
class ComObject : public First, public Rest... {
 public:
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) *out = static_cast<First*>(this);
    for (std::size_t i = 0; i < ids_.size() && *out == nullptr; ++i) {
      if (IsEqualIID(iid, *ids_[i].first)) *out = ids_[i].second;
    }
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // One IID for each base, in the order of the bases.
  template <typename... Ids>
  explicit ComObject(const Ids&... ids) {
    static_assert(sizeof...(Ids) == 1 + sizeof...(Rest));
    const IID* list[] = {&ids...};
    void* bases[] = {static_cast<First*>(this), static_cast<Rest*>(this)...};
    for (std::size_t i = 0; i < sizeof...(Ids); ++i) ids_.emplace_back(list[i], bases[i]);
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::vector<std::pair<const IID*, void*>> ids_;
};

// A WebView2 callback interface (one Invoke method) answered by a function.
template <typename Interface, typename... Args>
class Callback final : public ComObject<Interface> {
 public:
  using Body = std::function<HRESULT(Args...)>;
  // The new object, whose one reference the caller owns.
  static ComRef<Interface> make(const IID& iid, Body body) {
    return ComRef<Interface>::adopt(new Callback(iid, std::move(body)));
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_(args...); }

 private:
  Callback(const IID& iid, Body body) : ComObject<Interface>(iid), body_(std::move(body)) {}
  Body body_;
};

// The app's scheme as WebView2 registers it: secure, with an authority (zelvin://localhost/).
class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  SchemeRegistration(std::wstring name, std::vector<std::wstring> allowed_origins);

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override;
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override;
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override;
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override;

 private:
  std::wstring name_;
  std::vector<std::wstring> origins_;
  BOOL secure_ = TRUE;
  BOOL authority_ = TRUE;
};

// The environment's options: the runtime version the SDK was made for and the app's scheme.
class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  explicit EnvironmentOptions(std::wstring target_version);

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override;
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
      UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override;

 private:
  std::wstring arguments_, language_, target_version_;
  BOOL single_sign_on_ = FALSE;
  std::vector<ComRef<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace zelvin::shell::win32
