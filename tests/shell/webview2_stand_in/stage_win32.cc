#include "tests/shell/webview2_stand_in/stage_win32.h"

#include <utility>

namespace zelvin::webview2_stand_in {
namespace {

constexpr const wchar_t* STAGE_CLASS = L"ZelvinWebView2StandInStage";
constexpr UINT WM_STAGE_STEP = WM_APP + 71;
constexpr UINT_PTR WAIT_TIMER = 1;
constexpr UINT WAIT_TICK_MS = 20;

HINSTANCE this_module() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&this_module), &module);
  return module;
}

}  // namespace

Stage::Stage() : thread_(::GetCurrentThreadId()) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = this_module();
  window_class.lpszClassName = STAGE_CLASS;
  ::RegisterClassExW(&window_class);  // already there when a second stage is made
  window_ = ::CreateWindowExW(0, STAGE_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, this_module(), this);
}

Stage::~Stage() {
  if (window_ != nullptr) ::DestroyWindow(window_);
}

void Stage::then(std::function<void()> step) {
  steps_.push_back(std::move(step));
  ::PostMessageW(window_, WM_STAGE_STEP, 0, 0);
}

void Stage::when(std::function<bool()> ready, std::function<void()> step, std::chrono::milliseconds limit,
                 std::function<void()> late) {
  waits_.push_back({std::move(ready), std::move(step), std::move(late), std::chrono::steady_clock::now() + limit});
  ::SetTimer(window_, WAIT_TIMER, WAIT_TICK_MS, nullptr);
}

void Stage::run_next() {
  if (steps_.empty()) return;
  std::function<void()> step = std::move(steps_.front());
  steps_.pop_front();
  if (step) step();
}

void Stage::look_at_waits() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::function<void()>> due;
  for (auto it = waits_.begin(); it != waits_.end();) {
    if (it->ready()) {
      due.push_back(std::move(it->step));
    } else if (now >= it->until) {
      due.push_back(std::move(it->late));
    } else {
      ++it;
      continue;
    }
    it = waits_.erase(it);
  }
  if (waits_.empty()) ::KillTimer(window_, WAIT_TIMER);
  for (auto& step : due) then(std::move(step));
}

LRESULT CALLBACK Stage::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* stage = reinterpret_cast<Stage*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (stage != nullptr && message == WM_STAGE_STEP) {
    stage->run_next();
    return 0;
  }
  if (stage != nullptr && message == WM_TIMER && wparam == WAIT_TIMER) {
    stage->look_at_waits();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace zelvin::webview2_stand_in
