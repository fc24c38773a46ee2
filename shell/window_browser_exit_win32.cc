// The end of the web view's browser process after the window closed. The browser process
// keeps the page's local storage and writes it to the user data folder; closing the last
// controller asks it to end, and the runtime says when it has, its files written. The
// program ends only then, or after a bounded wait.
#include <windows.h>

#include <chrono>
#include <memory>

#include "shell/window_state_win32.h"

namespace zelvin::shell {
namespace {

using State = Win32WindowBackend::State;
using win32::Callback;
using win32::ComRef;

// A browser process that has not ended by then no longer holds the program back.
constexpr std::chrono::seconds BROWSER_EXIT_LIMIT{10};

}  // namespace

void watch_browser_exit(const std::shared_ptr<State>& state) {
  ComRef<ICoreWebView2Environment5> environment;
  if (!state->environment ||
      FAILED(state->environment->QueryInterface(IID_ICoreWebView2Environment5,
                                                reinterpret_cast<void**>(environment.put()))) ||
      !environment) {
    return;  // a runtime too old to tell: the program ends with its window, as before
  }
  const std::weak_ptr<State> weak = state;
  auto exited = Callback<ICoreWebView2BrowserProcessExitedEventHandler, ICoreWebView2Environment*,
                         ICoreWebView2BrowserProcessExitedEventArgs*>::make(
      IID_ICoreWebView2BrowserProcessExitedEventHandler,
      [weak](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
        if (const auto alive = weak.lock()) alive->browser_exited = true;
        return S_OK;
      });
  EventRegistrationToken token;
  if (SUCCEEDED(environment->add_BrowserProcessExited(exited.get(), &token))) state->browser_watched = true;
}

void wait_for_browser_exit(State& state) {
  if (!state.browser_watched || state.controller) return;
  const auto until = std::chrono::steady_clock::now() + BROWSER_EXIT_LIMIT;
  MSG message;
  while (!state.browser_exited) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // The runtime's events come through this thread's messages; the loop's own end
    // (WM_QUIT) has been taken already.
    ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    while (!state.browser_exited && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
}

}  // namespace zelvin::shell
