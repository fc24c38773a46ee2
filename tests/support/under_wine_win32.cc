/*
 * Detects wine by an export that its ntdll.dll has and Windows' own lacks.
 */
#include "tests/support/under_wine.h"

#include <windows.h>

namespace zelvin::testkit {

bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace zelvin::testkit
