/*
 * Creates the native window, starts the web view in it and runs the message loop that serves both.
 * start_backend comes first, on the thread that will own the window, because it sets up DPI
 * awareness and COM. open then shows the window and pumps messages until the web view's start
 * reports success or failure, and run_event_loop pumps on until the window is destroyed. The
 * window procedure reaches the shared State through a raw pointer in the window's user data, so
 * the State must outlive the window; the destructor sees to that by destroying the window first.
 */
#include "shell/window_win32.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/handle_win32.h"
#include "shell/app_icon.h"
#include "shell/injected_scripts.h"
#include "shell/window_state_win32.h"

namespace zelvin::shell {
namespace {

using State = Win32WindowBackend::State;

// Also the name by which show_running_window finds the window of a running instance.
constexpr const wchar_t* WINDOW_CLASS = L"ZelvinWindow";
// Used both to create the window and to compute its outer size; if the two differed, the client
// area would miss the configured size.
constexpr DWORD WINDOW_STYLE = WS_OVERLAPPEDWINDOW;
constexpr DWORD WINDOW_EX_STYLE = 0;

constexpr const char* OPEN_IN_ANOTHER_SESSION =
    "Zelvin est déjà ouvert dans une autre session de ce PC.\n"
    "Ferme-le dans cette session-là pour pouvoir l'ouvrir ici.";

// Call it straight after the failed call, since another Win32 call may overwrite the thread's last
// error.
std::string last_error_text() { return platform::win32::error_text(::GetLastError()); }

// At 144 DPI, 1000 logical pixels give 1000 * 144 / 96 = 1500. MulDiv rounds to nearest and
// multiplies in 64 bits.
int scaled(int logical, UINT dpi) { return ::MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

// The outer size of a window whose client area is `width` x `height` logical pixels.
SIZE outer_size(int width, int height, UINT dpi) {
  RECT rect{0, 0, scaled(width, dpi), scaled(height, dpi)};
  ::AdjustWindowRectExForDpi(&rect, WINDOW_STYLE, FALSE, WINDOW_EX_STYLE, dpi);
  // The adjustment pushes left and top below zero to make room for the frame, so the size is a
  // difference and not just right and bottom.
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// The icon from the context's RGBA bytes (rows from the top), as a 32-bit colour bitmap
// with its alpha; the mask is unused then, but an icon needs one.
HICON icon_from_rgba(std::span<const unsigned char> rgba) {
  // The copy below writes as many bytes as `rgba` holds into a bitmap of exactly this size, so
  // another length must not get through.
  if (rgba.size() != static_cast<std::size_t>(ICON_SIZE * ICON_SIZE * 4)) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = ICON_SIZE;
  header.bV5Height = -ICON_SIZE;  // top-down
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00ff0000;
  header.bV5GreenMask = 0x0000ff00;
  header.bV5BlueMask = 0x000000ff;
  header.bV5AlphaMask = 0xff000000;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HBITMAP color = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (color == nullptr) return nullptr;
  auto* out = static_cast<unsigned char*>(bits);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    // The masks above put blue in the lowest byte, so memory holds B, G, R, A: the source pixel
    // 10, 20, 30, 255 is written as 30, 20, 10, 255.
    out[i] = rgba[i + 2];
    out[i + 1] = rgba[i + 1];
    out[i + 2] = rgba[i];
    out[i + 3] = rgba[i + 3];
  }
  // One bit per pixel. CreateBitmap expects rows padded to 16 bits, so this length is right only
  // while ICON_SIZE is a multiple of 16.
  const std::vector<unsigned char> mask_bits(ICON_SIZE * ICON_SIZE / 8, 0);
  HBITMAP mask = ::CreateBitmap(ICON_SIZE, ICON_SIZE, 1, 1, mask_bits.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask;
  info.hbmColor = color;
  // CreateIconIndirect copies both bitmaps, so they are deleted whether or not it succeeds. The
  // icon belongs to the caller.
  HICON icon = mask != nullptr ? ::CreateIconIndirect(&info) : nullptr;
  ::DeleteObject(color);
  if (mask != nullptr) ::DeleteObject(mask);
  return icon;
}

// Sizes the window for its DPI and centres it in its monitor's work area; a window larger
// than the work area keeps its title bar on the screen.
void place_window(HWND window, const WindowConfig& config) {
  // Known only once the window exists, as it depends on the monitor where the system put it; hence
  // the sizing after creation.
  const UINT dpi = ::GetDpiForWindow(window);
  const SIZE size = outer_size(config.width, config.height, dpi);
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (config.centered && ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    const RECT& work = monitor.rcWork;
    // On a work area 1920 wide, a window of 1200 starts at 360. One 1200 high on a work area of
    // 1040 would start at -80, which max brings back to the top edge.
    x = std::max(work.left, work.left + (work.right - work.left - size.cx) / 2);
    y = std::max(work.top, work.top + (work.bottom - work.top - size.cy) / 2);
  }
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  // SetWindowPos gives CW_USEDEFAULT no special meaning. When centring is off or the monitor is
  // unknown, the window stays where the system placed it.
  if (x == CW_USEDEFAULT) flags |= SWP_NOMOVE;
  ::SetWindowPos(window, nullptr, x, y, size.cx, size.cy, flags);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The first message to carry the pointer that open passed to CreateWindowExW. Messages sent
  // before it find no state and get the default handling. This one goes on to DefWindowProcW,
  // whose result lets the creation continue.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* state = reinterpret_cast<State*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (state == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);

  switch (message) {
    case WM_GETMINMAXINFO: {
      const WindowConfig& config = state->context->window;
      const SIZE least = outer_size(config.min_width, config.min_height, ::GetDpiForWindow(window));
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize = {least.cx, least.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      // The system's rectangle is already scaled for the new DPI. Applying it brings a WM_SIZE,
      // which refits the web view.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      fit_web_view(*state);
      return 0;
    case WM_MOVE:
      // The controller cannot see its parent move, and places things such as drop-down lists by
      // the screen position.
      if (state->controller) state->controller->NotifyParentWindowPositionChanged();
      return 0;
    case WM_SETFOCUS:
      if (state->controller) state->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_ZELVIN_ANSWER: {
      // Takes back the ownership that reply_to released into the message, so the answer is freed
      // even when deliver_answer drops it.
      const std::unique_ptr<PendingAnswer> answer(reinterpret_cast<PendingAnswer*>(lparam));
      deliver_answer(*state, *answer);
      return 0;
    }
    case WM_DESTROY:
      // Cleared first, so that replies on other threads stop posting and a controller still being
      // created is closed on arrival. The controller is closed before its references go.
      state->window = nullptr;
      if (state->controller) state->controller->Close();
      state->controller.reset();
      state->view.reset();
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

Result<void> register_window_class() {
  // Runs once per process, however many windows are opened; a failure is remembered too and not
  // tried again.
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = WINDOW_CLASS;
    return ::RegisterClassExW(&window_class) != 0;
  }();
  if (!registered) return fail("la classe de la fenêtre n'a pas pu être enregistrée");
  return {};
}

// Runs the window's messages until `done` holds or the loop is asked to end.
template <typename Done>
void pump_messages(State& state, Done done) {
  MSG message;
  // GetMessageW blocks, so `done` is looked at only between messages: whatever makes it true must
  // happen while a message is handled.
  while (!state.quit && !done()) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    // Zero is WM_QUIT and -1 an error. `quit` stays set, so when the window is closed during open,
    // the later run_event_loop does not block on a quit message already consumed.
    if (got <= 0) {
      state.quit = true;
      break;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

}  // namespace

Win32WindowBackend::Win32WindowBackend(std::filesystem::path loader_folder) : state_(std::make_shared<State>()) {
  state_->loader_folder = std::move(loader_folder);
}

Win32WindowBackend::~Win32WindowBackend() {
  State& state = *state_;
  // Still there when open failed or the loop did not run to its end. DestroyWindow sends
  // WM_DESTROY before it returns, so the procedure uses the state while it is alive.
  if (HWND window = state.window.load()) {
    ::DestroyWindow(window);
  }
  state.controller.reset();
  state.view.reset();
  state.environment.reset();
  if (state.icon != nullptr) ::DestroyIcon(state.icon);
  // The loader stays loaded: the runtime may still call into it while the process lives.
}

Result<void> Win32WindowBackend::open(const AppContext& context, const CommandChannel& channel) {
  State& state = *state_;
  // Kept by address: context and channel must outlive the window. They are set before
  // CreateWindowExW because the window procedure already reads the context during creation.
  state.context = &context;
  state.channel = &channel;
  if (Result<void> registered = register_window_class(); !registered) return registered;

  const WindowConfig& config = context.window;
  const std::wstring title = platform::win32::widen(config.title);
  HWND window = ::CreateWindowExW(WINDOW_EX_STYLE, WINDOW_CLASS, title.c_str(), WINDOW_STYLE, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), &state);
  if (window == nullptr) return fail("la fenêtre n'a pas pu être créée: " + last_error_text());
  state.window = window;
  place_window(window, config);
  state.icon = icon_from_rgba(context.icon_rgba);
  if (state.icon != nullptr) {
    ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(state.icon));
    ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(state.icon));
  }
  ::ShowWindow(window, SW_SHOWNORMAL);
  ::UpdateWindow(window);
  if (state.observer.window_created) state.observer.window_created(window);

  if (Result<void> started = start_web_view(state_); !started) return started;
  // Also ends when the user closes the window during the start. Neither flag is set then, open
  // succeeds, and run_event_loop finds `quit` already set.
  pump_messages(state, [&] { return state.view_ready || state.view_failure.has_value(); });
  if (state.view_failure) return fail(*state.view_failure);
  return {};
}

void Win32WindowBackend::run_event_loop() {
  pump_messages(*state_, [] { return false; });
  wait_for_browser_exit(*state_);
}

HWND__* Win32WindowBackend::window() const { return state_->window.load(); }

void Win32WindowBackend::set_observer(Observer observer) { state_->observer = std::move(observer); }

std::filesystem::path program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A path that does not fit returns the full buffer size, so only a smaller count is a complete
    // path. Otherwise the buffer doubles, 260 to 520 and so on.
    if (n < path.size()) {
      path.resize(n);
      return std::filesystem::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

std::string_view backend_name() { return "WebView2"; }

void show_running_window() {
  HWND window = ::FindWindowW(WINDOW_CLASS, nullptr);
  if (window == nullptr) return;
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  ::SetForegroundWindow(window);
}

void tell_open_in_another_session() {
  const std::wstring text = platform::win32::widen(OPEN_IN_ANOTHER_SESSION);
  ::MessageBoxW(nullptr, text.c_str(), L"Zelvin", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

std::string_view backend_transport() { return WEBVIEW2_TRANSPORT_SOURCE; }

Result<std::unique_ptr<WindowBackend>> start_backend() {
  // Sizes in physical pixels per monitor, the window scaled by the system to each one.
  // zelvin.exe's manifest asks for the same; this covers programs without it (the tests).
  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  // WebView2 lives in a single-threaded apartment on the window's thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // RPC_E_CHANGED_MODE means that COM already runs on this thread in another mode, and the start
  // goes on with it. A repeated call in the same mode counts as success.
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
    return fail("COM n'a pas pu être initialisé: " + platform::win32::error_text(static_cast<DWORD>(com)));
  }
  return std::unique_ptr<WindowBackend>(std::make_unique<Win32WindowBackend>(program_folder()));
}

}  // namespace zelvin::shell
