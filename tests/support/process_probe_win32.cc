// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <string>

#include "tests/support/process_probe.h"

namespace zelvin::testkit {

bool process_alive(std::int64_t pid) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return false;
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

void kill_process(std::int64_t pid) {
  HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (!process) return;
  ::TerminateProcess(process, 1);
  ::CloseHandle(process);
}

bool program_runs(const std::filesystem::path& program) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !found; more = ::Process32NextW(snapshot, &entry)) {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (!process) continue;
    std::wstring image(32768, L'\0');
    DWORD size = static_cast<DWORD>(image.size());
    if (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT &&
        ::QueryFullProcessImageNameW(process, 0, image.data(), &size)) {
      image.resize(size);
      std::error_code error;
      found = std::filesystem::equivalent(image, program, error);
    }
    ::CloseHandle(process);
  }
  ::CloseHandle(snapshot);
  return found;
}

}  // namespace zelvin::testkit
