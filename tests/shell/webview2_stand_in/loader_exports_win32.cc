// The two functions of WebView2Loader.dll that the program calls. Without
// ZELVIN_STAND_IN_FOLDER the stand-in answers as a machine without the runtime does.
#include <objbase.h>

#include <filesystem>
#include <system_error>

#include "tests/shell/webview2_stand_in/stand_in_win32.h"
#include "tests/shell/webview2_stand_in/text_ledger_win32.h"

namespace zelvin::webview2_stand_in {
namespace {


const HRESULT NO_RUNTIME = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

json text_or_null(LPCWSTR text) { return text != nullptr ? json(utf8(text)) : json(nullptr); }

// A text that `get` hands out (and that is freed then); null when it fails.
template <typename Get>
json text_of(Get get) {
  LPWSTR text = nullptr;
  const HRESULT result = get(&text);
  json value = SUCCEEDED(result) ? text_or_null(text) : json(nullptr);
  if (text != nullptr) ::CoTaskMemFree(text);
  return value;
}

json scheme_json(ICoreWebView2CustomSchemeRegistration* scheme) {
  BOOL secure = FALSE, authority = FALSE;
  UINT32 count = 0;
  LPWSTR* origins = nullptr;
  json value = {{"name", text_of([&](LPWSTR* name) { return scheme->get_SchemeName(name); })}};
  value["secure"] = SUCCEEDED(scheme->get_TreatAsSecure(&secure)) ? json(secure != FALSE) : json(nullptr);
  value["authority"] =
      SUCCEEDED(scheme->get_HasAuthorityComponent(&authority)) ? json(authority != FALSE) : json(nullptr);
  json allowed = json::array();
  if (SUCCEEDED(scheme->GetAllowedOrigins(&count, &origins)) && origins != nullptr) {
    for (UINT32 i = 0; i < count; ++i) {
      allowed.push_back(text_or_null(origins[i]));
      if (origins[i] != nullptr) ::CoTaskMemFree(origins[i]);
    }
    ::CoTaskMemFree(origins);
  }
  value["allowed_origins"] = std::move(allowed);
  return value;
}

// What the program's options say, read as a loader reads them.
json options_json(ICoreWebView2EnvironmentOptions* options) {
  if (options == nullptr) return nullptr;
  json value = {
      {"target_version", text_of([&](LPWSTR* text) { return options->get_TargetCompatibleBrowserVersion(text); })},
      {"arguments", text_of([&](LPWSTR* text) { return options->get_AdditionalBrowserArguments(text); })},
      {"language", text_of([&](LPWSTR* text) { return options->get_Language(text); })},
      {"schemes", nullptr}};
  ComRef<ICoreWebView2EnvironmentOptions4> with_schemes;
  if (SUCCEEDED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                        reinterpret_cast<void**>(with_schemes.put())))) {
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** schemes = nullptr;
    if (SUCCEEDED(with_schemes->GetCustomSchemeRegistrations(&count, &schemes))) {
      value["schemes"] = json::array();
      for (UINT32 i = 0; i < count && schemes != nullptr; ++i) {
        value["schemes"].push_back(scheme_json(schemes[i]));
        schemes[i]->Release();
      }
      if (schemes != nullptr) ::CoTaskMemFree(schemes);
    }
  }
  return value;
}

std::string apartment() {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  if (FAILED(::CoGetApartmentType(&type, &qualifier))) return "none";
  return type == APTTYPE_STA || type == APTTYPE_MAINSTA ? "single-threaded" : "other";
}

}  // namespace
}  // namespace zelvin::webview2_stand_in

using namespace zelvin::webview2_stand_in;

STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
  if (version == nullptr) return E_POINTER;
  *version = nullptr;
  const std::filesystem::path folder = stand_in_folder();
  if (folder.empty()) return NO_RUNTIME;
  make_stand_in(folder).report.note("version_asked", {{"browser_folder", text_or_null(browser_folder)}});
  *version = hand_out_text(STAND_IN_VERSION);
  return *version != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  const std::filesystem::path folder = stand_in_folder();
  if (folder.empty()) return NO_RUNTIME;
  StandIn& in = make_stand_in(folder);
  std::error_code ignored;
  in.report.note("environment_asked",
                 {{"browser_folder", text_or_null(browser_folder)},
                  {"user_data_folder", text_or_null(user_data_folder)},
                  {"user_data_folder_exists",
                   user_data_folder != nullptr && std::filesystem::is_directory(user_data_folder, ignored)},
                  {"apartment", apartment()},
                  {"options", options_json(options)}});
  if (handler == nullptr) return E_POINTER;
  if (in.environment) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  auto held = ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
  if (const auto failure = failure_asked("environment")) {
    in.stage.then([held, failure] { held->Invoke(*failure, nullptr); });
    return S_OK;
  }
  in.environment = ComRef<Environment>::adopt(new Environment);
  in.stage.then([held, &in] { held->Invoke(S_OK, in.environment.get()); });
  return S_OK;
}
