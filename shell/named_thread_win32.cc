#include <windows.h>

#include "platform/handle_win32.h"
#include "shell/named_thread.h"

namespace zelvin::shell {
namespace {

DWORD WINAPI trampoline(void* body) {
  (*static_cast<std::function<void()>*>(body))();
  return 0;
}

// SetThreadDescription came with Windows 10 1607: looked up, so that the program still
// starts where it is missing (the name only shows in debuggers).
void describe_thread(HANDLE thread, const char* name) {
  using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  FARPROC found = kernel != nullptr ? ::GetProcAddress(kernel, "SetThreadDescription") : nullptr;
  if (found == nullptr) return;
  auto describe = reinterpret_cast<Describe>(reinterpret_cast<void (*)()>(found));
  describe(thread, platform::win32::widen(name).c_str());
}

}  // namespace

Result<void> run_on_named_thread(const char* name, std::size_t stack_bytes, std::function<void()> body) {
  // Created suspended so that it carries its name from its first instruction on; the size
  // is the stack's reservation, as for the main thread.
  platform::win32::UniqueHandle thread(::CreateThread(nullptr, stack_bytes, trampoline, &body,
                                                      CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread.valid()) return fail(platform::win32::error_text(::GetLastError()));
  describe_thread(thread.get(), name);
  ::ResumeThread(thread.get());
  ::WaitForSingleObject(thread.get(), INFINITE);
  return {};
}

}  // namespace zelvin::shell
