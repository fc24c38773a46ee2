#pragma once
// Internal to the Windows window: what the window and its web view share.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/window_com_win32.h"
#include "shell/window_win32.h"

namespace zelvin::shell {

// An answer on its way to the window's thread, posted with the window's own message.
inline constexpr UINT WM_ZELVIN_ANSWER = WM_APP + 1;

struct Win32WindowBackend::State : std::enable_shared_from_this<State> {
  std::filesystem::path loader_folder;
  Observer observer;
  const AppContext* context = nullptr;
  const CommandChannel* channel = nullptr;

  // Read from any thread to post answers; cleared when the window is destroyed.
  std::atomic<HWND> window{nullptr};
  HICON icon = nullptr;
  HMODULE loader = nullptr;
  win32::ComRef<ICoreWebView2Environment> environment;
  win32::ComRef<ICoreWebView2Controller> controller;
  win32::ComRef<ICoreWebView2> view;

  // Counts the documents the view has shown: an answer goes only to the document that asked.
  std::uint64_t generation = 0;
  // While the web view starts: ready, or why it could not start; `quit` once the loop has ended.
  bool view_ready = false;
  std::optional<std::string> view_failure;
  bool quit = false;
  // The browser process's end, watched once the environment is there: it has then written
  // the page's storage to the user data folder.
  bool browser_watched = false;
  bool browser_exited = false;
};

struct PendingAnswer {
  double id;
  std::uint64_t generation;
  bool ok;
  std::string json_text;
};

// Asks the loader for the web view, in the window that `state` holds; the answer arrives
// through the window's messages (view_ready or view_failure).
Result<void> start_web_view(const std::shared_ptr<Win32WindowBackend::State>& state);
// On the window's thread: hands an answer to the page that asked.
void deliver_answer(Win32WindowBackend::State& state, PendingAnswer& answer);
// The view follows the window's client area.
void fit_web_view(Win32WindowBackend::State& state);
// Watches the end of the environment's browser process, where the runtime tells it.
void watch_browser_exit(const std::shared_ptr<Win32WindowBackend::State>& state);
// Once the window and its controller are closed: runs the thread's messages until the
// browser process has ended, or at most a bounded wait.
void wait_for_browser_exit(Win32WindowBackend::State& state);

}  // namespace zelvin::shell
