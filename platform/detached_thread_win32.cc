#include <windows.h>

#include <memory>

#include "platform/detached_thread.h"
#include "platform/handle_win32.h"

namespace zelvin::platform {
namespace {

DWORD WINAPI run_task(void* task) {
  std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(task));
  (*owned)();
  return 0;
}

}  // namespace

Result<void> start_detached_thread(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  // The thread owns the task from here; its handle is not needed to let it run.
  win32::UniqueHandle thread(::CreateThread(nullptr, 0, run_task, owned.get(), 0, nullptr));
  if (!thread.valid()) return fail(win32::error_text(::GetLastError()));
  owned.release();
  return {};
}

}  // namespace zelvin::platform
