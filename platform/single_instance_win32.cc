#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/path_case.h"
#include "platform/single_instance.h"

namespace zelvin::platform {

bool claim_single_instance(const std::filesystem::path& root) {
  // A mutex name holds no backslash past its namespace: the folder goes in as a digest
  // (FNV-1a) of its upper-case path, the form under which every spelling of it meets.
  std::uint64_t digest = 14695981039346656037ull;
  for (wchar_t c : case_folded(std::filesystem::absolute(root)).wstring()) {
    digest = (digest ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
  }
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\Zelvin-%016llx", static_cast<unsigned long long>(digest));
  // Kept open until this process ends: the system then lets the name go.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) return true;
  if (::GetLastError() != ERROR_ALREADY_EXISTS) return true;
  ::CloseHandle(mutex);
  return false;
}

}  // namespace zelvin::platform
