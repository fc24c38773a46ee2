// The web view inside the Windows window: the loader, the environment and its controller,
// the page files under the app's scheme, the scripts, the calls and their answers, and the
// rules that keep the window on the app's origin.
#include <shlwapi.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "core/json_text.h"
#include "platform/handle_win32.h"
#include "shell/app_origin.h"
#include "shell/web_data_folder.h"
#include "shell/window_state_win32.h"

namespace zelvin::shell {
namespace {

using State = Win32WindowBackend::State;
using platform::win32::narrow;
using platform::win32::widen;
using win32::Callback;
using win32::ComRef;

constexpr const wchar_t* LOADER_FILE = L"WebView2Loader.dll";

// Given as the whole message wherever runtime_missing holds: at the version check, at the
// environment call and in both completion handlers. Other failures carry the HRESULT's text
// instead.
const std::string RUNTIME_MISSING =
    "le runtime WebView2 est introuvable sur ce PC\n"
    "Installe le runtime WebView2 de Microsoft (gratuit, « Evergreen ») : "
    "https://developer.microsoft.com/microsoft-edge/webview2/";

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using RuntimeVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

// Null when the library has no such export, which start_web_view turns into a failure before it
// calls either function. The detour through void (*)() is the cast that GCC and Clang accept
// without warning between unlike function types.
template <typename Function>
Function loader_function(HMODULE loader, const char* name) {
  FARPROC found = ::GetProcAddress(loader, name);
  return found != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found)) : nullptr;
}

std::string hresult_text(HRESULT result) { return platform::win32::error_text(static_cast<DWORD>(result)); }

// No runtime answers "file not found", from the version check or from the environment.
bool runtime_missing(HRESULT result) { return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); }

// Takes over a string that a WebView2 getter allocated for its caller: the text is copied out as
// narrow text and the original freed, so the pointer is dead afterwards. Null gives an empty
// string.
std::string taken_text(LPWSTR text) {
  if (text == nullptr) return {};
  std::string out = narrow(text);
  ::CoTaskMemFree(text);
  return out;
}

bool web_address(std::string_view uri) { return uri.starts_with("http://") || uri.starts_with("https://"); }

// ---- Page files under the app's scheme ----

HRESULT serve_page_file(State& state, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComRef<ICoreWebView2WebResourceRequest> request;
  LPWSTR raw_uri = nullptr;
  // With no request or no address to go by, no response is put and the handler still reports
  // success.
  if (FAILED(args->get_Request(request.put())) || FAILED(request->get_Uri(&raw_uri))) return S_OK;
  const std::string uri = taken_text(raw_uri);

  const std::optional<std::string> key = page_key_for(uri);
  std::optional<std::string> body;
  // The body stays empty both when the address maps to no key and when no page file has that key,
  // so both end in the 404 below. A body therefore implies a key, which is what lets the other
  // branch dereference `key`.
  if (key) body = read_page_file(state.context->page_files, *key);
  ComRef<ICoreWebView2WebResourceResponse> response;
  if (!body) {
    state.environment->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", response.put());
  } else {
    // SHCreateMemStream copies the bytes, so the stream may be read after `body` is gone. It
    // returns a reference that belongs to the caller, hence adopt.
    auto stream = ComRef<IStream>::adopt(
        ::SHCreateMemStream(reinterpret_cast<const BYTE*>(body->data()), static_cast<UINT>(body->size())));
    const std::wstring headers = L"Content-Type: " + widen(content_type_for(*key));
    state.environment->CreateWebResourceResponse(stream.get(), 200, L"OK", headers.c_str(), response.put());
  }
  if (response) args->put_Response(response.get());
  return S_OK;
}

// ---- Calls from the page, and their answers ----

Reply reply_to(const std::shared_ptr<State>& state, double id) {
  // Fixed at the moment of the call, so that a late answer can be told apart: a call made in
  // generation 3 whose page is reloaded meanwhile comes back with 3 while the state counts 4, and
  // deliver_answer drops it. The weak pointer lets a command outlast the window without keeping
  // its state alive.
  const std::weak_ptr<State> weak = state;
  const std::uint64_t generation = state->generation;
  return [weak, id, generation](bool ok, std::string json_text) {
    const std::shared_ptr<State> alive = weak.lock();
    // The reply may run on any thread, so it touches nothing of the state but this atomic handle;
    // the web view itself is used only once the message reaches the window's thread.
    HWND window = alive ? alive->window.load() : nullptr;
    if (window == nullptr) return;  // the window is gone
    auto answer = std::make_unique<PendingAnswer>(PendingAnswer{id, generation, ok, std::move(json_text)});
    // A posted message owns the answer, and window_proc takes it back into a unique_ptr. If the
    // post fails nobody will receive it, so `answer` keeps it and frees it here.
    if (::PostMessageW(window, WM_ZELVIN_ANSWER, 0, reinterpret_cast<LPARAM>(answer.get()))) answer.release();
  };
}

// Accepts only an object with a numeric "id" and a string "body", such as {"id": 7, "body":
// "..."}. Anything else is dropped without an answer, since there may be no id to answer to.
HRESULT receive_call(const std::shared_ptr<State>& state, ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR raw_source = nullptr;
  LPWSTR raw_message = nullptr;
  if (FAILED(args->get_Source(&raw_source))) return S_OK;
  const std::string source = taken_text(raw_source);
  if (FAILED(args->get_WebMessageAsJson(&raw_message))) return S_OK;
  const std::string message = taken_text(raw_message);

  json call;
  try {
    // Malformed text makes parse throw, and a C++ exception must not cross the COM callback that
    // leads here.
    call = json::parse(message);
  } catch (const json::exception&) {
    return S_OK;
  }
  if (!call.is_object()) return S_OK;
  const auto id = call.find("id");
  const auto body = call.find("body");
  if (id == call.end() || !id->is_number() || body == call.end() || !body->is_string()) return S_OK;
  // The sender's address comes from the event's arguments and not from the message, so the page's
  // own text has no say in the origin that the channel sees.
  const CallOrigin origin{state->context->window.label, app_address(source)};
  // A JavaScript number is a double, so the id goes back to the page as the same value it sent.
  state->channel->receive(body->get_ref<const std::string&>(), origin, reply_to(state, id->get<double>()));
  return S_OK;
}

// ---- Keeping the window on the app's origin ----

HRESULT on_navigation_starting(State& state, ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR raw_uri = nullptr;
  if (FAILED(args->get_Uri(&raw_uri))) return S_OK;
  const std::string uri = taken_text(raw_uri);
  if (app_address(uri)) {
    // Counted when the navigation starts, before the new document can send a call: its calls carry
    // the new number, and answers still due to the previous document no longer match.
    ++state.generation;
    return S_OK;
  }
  // The window leaves the app's origin for nothing: a web link that the user follows opens
  // in the default browser instead.
  args->put_Cancel(TRUE);
  // Stays FALSE if the getter fails, so a doubtful case opens nothing. A clicked https link is
  // cancelled here and handed to the channel; a script that sends the page to the same address is
  // only cancelled, as is a clicked mailto link.
  BOOL by_user = FALSE;
  if (SUCCEEDED(args->get_IsUserInitiated(&by_user)) && by_user && web_address(uri)) {
    state.channel->open_followed_link(uri);
  }
  return S_OK;
}

// Nothing opens a window.
HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Marked as handled with no new window supplied, the request ends here; left unhandled, WebView2
  // would open a popup window of its own.
  args->put_Handled(TRUE);
  return S_OK;
}

// ---- Start ----

Result<void> watch_view(const std::shared_ptr<State>& state) {
  ICoreWebView2* view = state->view.get();
  // The view holds these handlers and the state holds the view: a strong pointer in a handler
  // would close the circle and keep them all alive.
  const std::weak_ptr<State> weak = state;
  // One token serves all four registrations because no handler is removed one by one; they go with
  // the view.
  EventRegistrationToken token;

  view->AddWebResourceRequestedFilter((widen(APP_ORIGIN) + L"*").c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  auto resources = Callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                            ICoreWebView2WebResourceRequestedEventArgs*>::make(
      IID_ICoreWebView2WebResourceRequestedEventHandler,
      [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        const auto alive = weak.lock();
        return alive ? serve_page_file(*alive, args) : S_OK;
      });
  auto messages = Callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                           ICoreWebView2WebMessageReceivedEventArgs*>::make(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        const auto alive = weak.lock();
        return alive ? receive_call(alive, args) : S_OK;
      });
  auto navigation = Callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                             ICoreWebView2NavigationStartingEventArgs*>::make(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        const auto alive = weak.lock();
        // Without a state there is nobody to judge the address, so the navigation is refused
        // rather than let through.
        if (!alive) return args->put_Cancel(TRUE);
        return on_navigation_starting(*alive, args);
      });
  auto windows = Callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                          ICoreWebView2NewWindowRequestedEventArgs*>::make(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return on_new_window(args); });

  // All four must be in place before the first navigation, which needs the page files served and
  // its calls received. The first refusal stops the chain and ends the start.
  if (FAILED(view->add_WebResourceRequested(resources.get(), &token)) ||
      FAILED(view->add_WebMessageReceived(messages.get(), &token)) ||
      FAILED(view->add_NavigationStarting(navigation.get(), &token)) ||
      FAILED(view->add_NewWindowRequested(windows.get(), &token))) {
    return fail("la vue web n'accepte pas ses gestionnaires");
  }
  return {};
}

// The scripts go in one after the other; the page is loaded once they all are in.
void add_scripts_then_navigate(const std::shared_ptr<State>& state, std::size_t next) {
  const std::vector<std::string>& scripts = state->context->scripts;
  // Each script's completion handler calls back with the next index: two scripts give 0, 1, then
  // 2, which navigates. An empty list navigates at once. Navigating earlier could load the page
  // without a script whose registration was still under way.
  if (next == scripts.size()) {
    const std::wstring page = widen(std::string(APP_ORIGIN) + state->context->window.page);
    state->view->Navigate(page.c_str());
    // Set once the navigation has been asked for, not once the page has loaded; it ends the wait
    // in open.
    state->view_ready = true;
    return;
  }
  const std::weak_ptr<State> weak = state;
  auto added = Callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>::make(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, [weak, next](HRESULT result, LPCWSTR) {
        const auto alive = weak.lock();
        // The window may have been destroyed while the script was being added, and WM_DESTROY
        // resets the view.
        if (!alive || !alive->view) return S_OK;
        if (FAILED(result)) {
          alive->view_failure = "un script de la page n'a pas pu être ajouté: " + hresult_text(result);
          return S_OK;
        }
        add_scripts_then_navigate(alive, next + 1);
        return S_OK;
      });
  // A refusal can come at once, as this result, or later through the handler. Both must set
  // view_failure, or the wait in open would have nothing to end it.
  const HRESULT result = state->view->AddScriptToExecuteOnDocumentCreated(widen(scripts[next]).c_str(), added.get());
  if (FAILED(result)) state->view_failure = "un script de la page n'a pas pu être ajouté: " + hresult_text(result);
}

// While the window lives, each path here must lead to view_ready or view_failure, since open pumps
// messages until one of them is set.
HRESULT on_controller(const std::shared_ptr<State>& state, HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    state->view_failure = runtime_missing(result) ? RUNTIME_MISSING : "la vue web n'a pas pu être créée: " + hresult_text(result);
    return S_OK;
  }
  // The window was destroyed while the controller was being made. WM_DESTROY found no controller
  // to close then, so it is closed here.
  if (state->window.load() == nullptr) {
    controller->Close();
    return S_OK;
  }
  // The argument is only lent for the length of the callback; keeping the controller takes a
  // reference of our own.
  state->controller = ComRef<ICoreWebView2Controller>::share(controller);
  if (FAILED(controller->get_CoreWebView2(state->view.put())) || !state->view) {
    state->view_failure = "la vue web n'a pas pu être créée";
    return S_OK;
  }
  // As the Linux window: no developer tools.
  ComRef<ICoreWebView2Settings> settings;
  if (SUCCEEDED(state->view->get_Settings(settings.put())) && settings) settings->put_AreDevToolsEnabled(FALSE);
  fit_web_view(*state);
  // The window took the focus when it was shown, before its view was there: the view takes
  // it on, or the keys typed go nowhere until the page is clicked.
  if (::GetFocus() == state->window.load()) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  if (Result<void> watched = watch_view(state); !watched) {
    state->view_failure = watched.error();
    return S_OK;
  }
  add_scripts_then_navigate(state, 0);
  return S_OK;
}

// Second stage of the start: keeps the environment and asks for a controller in the window. If the
// window has gone meanwhile nothing more is created, and the quit message from WM_DESTROY ends the
// wait in open.
HRESULT on_environment(const std::shared_ptr<State>& state, HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    state->view_failure = runtime_missing(result)
                              ? RUNTIME_MISSING
                              : "l'environnement WebView2 n'a pas pu être créé: " + hresult_text(result);
    return S_OK;
  }
  HWND window = state->window.load();
  if (window == nullptr) return S_OK;
  state->environment = ComRef<ICoreWebView2Environment>::share(environment);
  watch_browser_exit(state);
  const std::weak_ptr<State> weak = state;
  auto created = Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                          ICoreWebView2Controller*>::make(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [weak](HRESULT result, ICoreWebView2Controller* controller) {
        const auto alive = weak.lock();
        if (!alive) {
          // Nobody is left to own the new controller, so it is closed rather than left running.
          if (controller != nullptr) controller->Close();
          return S_OK;
        }
        return on_controller(alive, result, controller);
      });
  const HRESULT asked = environment->CreateCoreWebView2Controller(window, created.get());
  if (FAILED(asked)) state->view_failure = "la vue web n'a pas pu être créée: " + hresult_text(asked);
  return S_OK;
}

}  // namespace

// Success means only that the environment was asked for. Later failures arrive through
// view_failure, so the caller must run the thread's messages to learn the outcome.
Result<void> start_web_view(const std::shared_ptr<State>& state) {
  const std::filesystem::path loader_path = state->loader_folder / LOADER_FILE;
  // The flag makes the system look for the library's own dependencies in its folder, and is
  // defined only for an absolute path.
  state->loader = ::LoadLibraryExW(loader_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (state->loader == nullptr) {
    return fail("WebView2Loader.dll n'a pas pu être chargé depuis " + narrow(state->loader_folder.native()) + ": " +
                platform::win32::error_text(::GetLastError()));
  }
  const auto create = loader_function<CreateEnvironment>(state->loader, "CreateCoreWebView2EnvironmentWithOptions");
  const auto version = loader_function<RuntimeVersion>(state->loader, "GetAvailableCoreWebView2BrowserVersionString");
  if (create == nullptr || version == nullptr) return fail("WebView2Loader.dll n'a pas les fonctions attendues");

  LPWSTR found = nullptr;
  // Asked before anything is created, so that a missing runtime is told at once. The null folder
  // means the installed runtime, as in the create call below. Success without a version string
  // counts as missing too.
  const HRESULT checked = version(nullptr, &found);
  if (FAILED(checked) || found == nullptr) {
    if (found != nullptr) ::CoTaskMemFree(found);
    return fail(FAILED(checked) && !runtime_missing(checked)
                    ? "le runtime WebView2 n'a pas pu être trouvé: " + hresult_text(checked)
                    : RUNTIME_MISSING);
  }
  ::CoTaskMemFree(found);

  auto options = ComRef<ICoreWebView2EnvironmentOptions>::adopt(
      new win32::EnvironmentOptions(widen(ZELVIN_WEBVIEW2_TARGET_VERSION)));
  auto scheme = ComRef<ICoreWebView2CustomSchemeRegistration>::adopt(new win32::SchemeRegistration(
      widen(APP_SCHEME), {widen(std::string(APP_ORIGIN.substr(0, APP_ORIGIN.size() - 1)))}));
  ICoreWebView2CustomSchemeRegistration* schemes[] = {scheme.get()};
  static_cast<win32::EnvironmentOptions*>(options.get())->SetCustomSchemeRegistrations(1, schemes);

  const std::filesystem::path data = web_data_folder();
  std::error_code ignored;
  // The error_code overload keeps a failure from throwing; the start goes on and the environment
  // call decides.
  std::filesystem::create_directories(data, ignored);
  const std::weak_ptr<State> weak = state;
  auto created = Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                          ICoreWebView2Environment*>::make(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [weak](HRESULT result, ICoreWebView2Environment* environment) {
        const auto alive = weak.lock();
        return alive ? on_environment(alive, result, environment) : S_OK;
      });
  const HRESULT asked = create(nullptr, data.c_str(), options.get(), created.get());
  if (FAILED(asked)) {
    return fail(runtime_missing(asked) ? RUNTIME_MISSING
                                       : "l'environnement WebView2 n'a pas pu être créé: " + hresult_text(asked));
  }
  return {};
}

void deliver_answer(State& state, PendingAnswer& answer) {
  // Answers for an earlier document are dropped silently: ids belong to the document that issued
  // them, and the new one could be waiting on the same number.
  if (answer.generation != state.generation || !state.view) return;
  // The answer's JSON text travels as a string inside the message, never as script text;
  // it moves into the message without a copy.
  const json message = {{"id", answer.id}, {"ok", answer.ok}, {"payload", std::move(answer.json_text)}};
  // With `replace`, invalid UTF-8 in an answer becomes U+FFFD; the default would make dump throw,
  // here inside the window procedure. The -1 asks for compact text on one line.
  const std::wstring text = widen(message.dump(-1, ' ', false, json::error_handler_t::replace));
  state.view->PostWebMessageAsJson(text.c_str());
}

// A WM_SIZE that comes before the controller exists does nothing here, which is why on_controller
// calls this once itself. The bounds are the client area's own coordinates, starting at 0, 0.
void fit_web_view(State& state) {
  HWND window = state.window.load();
  if (!state.controller || window == nullptr) return;
  RECT bounds;
  ::GetClientRect(window, &bounds);
  state.controller->put_Bounds(bounds);
}

}  // namespace zelvin::shell
