// Which programs the agents started by a test run, read from Windows' process table.
#include "tests/tunnel/agent_processes.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zelvin::tunneltest {

namespace fs = std::filesystem;

// Whether process `pid` runs the program file `program`.
bool runs_program(const std::string& pid, const fs::path& program) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(std::stoul(pid)));
  if (!process) return false;
  std::wstring image(32768, L'\0');
  DWORD size = static_cast<DWORD>(image.size());
  const bool named = ::QueryFullProcessImageNameW(process, 0, image.data(), &size) != 0;
  ::CloseHandle(process);
  std::error_code error;
  return named && fs::equivalent(fs::path(image.substr(0, size)), program, error);
}

}  // namespace zelvin::tunneltest
