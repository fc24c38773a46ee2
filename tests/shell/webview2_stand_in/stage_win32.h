#pragma once
// The stand-in's turns on the window's thread. A real web view raises its events and calls
// its completion handlers from the thread's message loop, never inside the call that asked
// for them: the stand-in does the same through a message-only window of its own, which the
// program's loop serves with its other messages.

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

namespace zelvin::webview2_stand_in {

class Stage {
 public:
  // Made on the thread that asks for the environment, the window's thread.
  Stage();
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  bool on_thread() const { return ::GetCurrentThreadId() == thread_; }
  // Runs `step` from the message loop, after the steps already waiting.
  void then(std::function<void()> step);
  // Runs `step` once `ready` holds (looked at every 20 ms), or `late` when `limit` passes first.
  void when(std::function<bool()> ready, std::function<void()> step, std::chrono::milliseconds limit,
            std::function<void()> late);

 private:
  struct Wait {
    std::function<bool()> ready;
    std::function<void()> step, late;
    std::chrono::steady_clock::time_point until;
  };
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_next();
  void look_at_waits();

  DWORD thread_;
  HWND window_ = nullptr;
  std::deque<std::function<void()>> steps_;
  std::vector<Wait> waits_;
};

}  // namespace zelvin::webview2_stand_in
