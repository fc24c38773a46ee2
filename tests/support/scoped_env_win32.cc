#include <windows.h>

#include <string>

#include "tests/support/scoped_env.h"

namespace zelvin::testkit {

namespace {
std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}
}  // namespace

void set_env_var(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide_name = widen(name);
  if (value) ::SetEnvironmentVariableW(wide_name.c_str(), widen(*value).c_str());
  else ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
}

namespace {
constexpr DWORD STREAMS[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
}  // namespace

WithoutStandardStreams::WithoutStandardStreams() {
  for (int k = 0; k < 3; ++k) {
    old_[k] = ::GetStdHandle(STREAMS[k]);
    ::SetStdHandle(STREAMS[k], nullptr);
  }
}

WithoutStandardStreams::~WithoutStandardStreams() {
  for (int k = 0; k < 3; ++k) ::SetStdHandle(STREAMS[k], old_[k]);
}

}  // namespace zelvin::testkit
