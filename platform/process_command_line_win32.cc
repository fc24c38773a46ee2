// Which program a request runs, and the command line it gets.

#include <windows.h>

#include <algorithm>

#include "platform/child_state_win32.h"

namespace zelvin::platform {
namespace win32 {
namespace {

std::optional<std::wstring> env_wide(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);
  }
}

std::vector<std::wstring> split_list(const std::wstring& list) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    std::wstring part = list.substr(start, end - start);
    start = end + 1;
    std::erase(part, L'"');  // PATH entries may be quoted
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_absolute_dir(const std::wstring& dir) {
  return std::filesystem::path(dir).is_absolute();
}

bool has_separator(const std::string& program) {
  return program.find('/') != std::string::npos || program.find('\\') != std::string::npos;
}

// Looks a bare name up on PATH, trying it as it is (when it has an extension) and with each
// extension of PATHEXT. Relative entries are skipped: a program is never taken from the
// current folder.
std::optional<std::wstring> search_path(const std::string& name) {
  const std::wstring wide = win32::widen(name);
  const std::vector<std::wstring> dirs = split_list(env_wide(L"PATH").value_or(L""));
  const std::vector<std::wstring> exts = split_list(env_wide(L"PATHEXT").value_or(L".COM;.EXE;.BAT;.CMD"));
  const bool has_ext = std::filesystem::path(wide).has_extension();
  for (const auto& dir : dirs) {
    if (!is_absolute_dir(dir)) continue;
    const std::wstring base = dir.back() == L'\\' || dir.back() == L'/' ? dir + wide : dir + L"\\" + wide;
    if (has_ext && is_file(base)) return base;
    for (const auto& ext : exts) {
      if (is_file(base + ext)) return base + ext;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<std::wstring> resolve_program(const std::string& program) {
  if (program.empty()) return fail(describe("(programme vide)", ERROR_FILE_NOT_FOUND));
  if (!has_separator(program)) {
    if (auto found = search_path(program)) return *found;
    return fail(describe(program, ERROR_FILE_NOT_FOUND));
  }
  // A relative path is taken from the caller's folder, not from the child's working folder.
  std::error_code ec;
  const auto path = std::filesystem::absolute(std::filesystem::path(win32::widen(program)), ec);
  if (ec) return fail(describe(program, static_cast<DWORD>(ec.value())));
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(describe(program, ::GetLastError()));
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail(describe(program, ERROR_ACCESS_DENIED));
  return path.wstring();
}

namespace {

// One argument as the C runtime's command-line parser reads it back: quoted when it holds
// white space or a quote (or is empty), backslashes doubled only before a quote.
void append_quoted(std::wstring& line, const std::wstring& arg, bool always) {
  if (!always && !arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// cmd reads its command line again by its own rules: inside quotes it still expands
// %variables% (and !variables! when delayed expansion is on) and a quote ends the quoting,
// so an argument holding one of those, or a line break, cannot be passed to it safely.
bool safe_for_cmd(const std::string& arg) { return arg.find_first_of("\"%!\r\n") == std::string::npos; }

// Characters that cmd treats as operators or separators outside quotes.
bool needs_cmd_quotes(const std::wstring& arg) {
  return arg.empty() || arg.find_first_of(L" \t,;=&|<>^()@") != std::wstring::npos;
}

std::wstring system_cmd() {
  std::wstring dir(MAX_PATH, L'\0');
  const UINT n = ::GetSystemDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
  dir.resize(n);
  return dir + L"\\cmd.exe";
}

}  // namespace

Result<CommandLine> command_line(const ProcessRequest& request, const std::wstring& program) {
  const std::wstring ext = lower(std::filesystem::path(program).extension().wstring());
  const std::wstring stem = lower(std::filesystem::path(program).stem().wstring());
  const bool batch = ext == L".bat" || ext == L".cmd";
  const bool cmd = batch || (stem == L"cmd" && ext == L".exe");
  if (cmd) {
    for (const auto& arg : request.args) {
      if (!safe_for_cmd(arg)) {
        return fail(describe(request.program + " (argument \"" + arg + "\")", ERROR_INVALID_PARAMETER));
      }
    }
  }
  CommandLine result;
  std::wstring args;
  for (const auto& arg : request.args) {
    const std::wstring wide = win32::widen(arg);
    args += L' ';
    if (cmd) {
      if (needs_cmd_quotes(wide)) args += L'"' + wide + L'"';
      else args += wide;
    } else {
      append_quoted(args, wide, false);
    }
  }
  if (batch) {
    // A batch file runs through the system's cmd; /s keeps the quotes inside the line.
    result.application = system_cmd();
    result.line = L"cmd.exe /d /s /c \"\"" + program + L"\"" + args + L"\"";
  } else {
    result.application = program;
    result.line = L"\"" + program + L"\"" + args;
  }
  return result;
}

}  // namespace win32

std::optional<std::filesystem::path> find_on_path(const std::string& program) {
  if (program.empty() || win32::has_separator(program)) return std::nullopt;
  if (auto found = win32::search_path(program)) return std::filesystem::path(*found);
  return std::nullopt;
}

}  // namespace zelvin::platform
