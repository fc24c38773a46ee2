// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "tests/support/stand_in/stand_in_os.h"

namespace zelvin::standin {

namespace {
std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}
}  // namespace

std::filesystem::path own_path() {
  std::wstring buffer(32768, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(n);
  return std::filesystem::path(buffer);
}

std::vector<std::string> own_args(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int k = 1; k < count; ++k) args.push_back(narrow(wide[k]));
  ::LocalFree(wide);
  return args;
}

std::uint32_t own_pid() { return ::GetCurrentProcessId(); }

std::optional<std::uint32_t> spawn_sleeper(bool keep_output) {
  std::wstring command = L"\"" + own_path().wstring() + L"\" " +
                         std::filesystem::path(keep_output ? HOLDER_ARG : SLEEPER_ARG).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (keep_output) {
    // The handles this process was given are inheritable: the sleeper gets them too.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, keep_output ? TRUE : FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &info)) {
    return std::nullopt;
  }
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return static_cast<std::uint32_t>(info.dwProcessId);
}

void binary_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::string path_utf8(const std::filesystem::path& path) { return narrow(path.wstring()); }

void end_processes_of(const std::filesystem::path& program) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == ::GetCurrentProcessId()) continue;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
    if (!process) continue;
    std::wstring image(32768, L'\0');
    DWORD size = static_cast<DWORD>(image.size());
    if (::QueryFullProcessImageNameW(process, 0, image.data(), &size)) {
      image.resize(size);
      std::error_code error;
      if (std::filesystem::equivalent(image, program, error)) ::TerminateProcess(process, 1);
    }
    ::CloseHandle(process);
  }
  ::CloseHandle(snapshot);
}

bool other_process_of(const std::filesystem::path& program) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !found; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == ::GetCurrentProcessId()) continue;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process) continue;
    std::wstring image(32768, L'\0');
    DWORD size = static_cast<DWORD>(image.size());
    DWORD code = 0;
    if (::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE &&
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

bool streams_are_console() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 &&
         ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace zelvin::standin
