// zelvin_wine_desktop: keeps wine's desktop up while its standard input stays open, and
// writes "desktop" once the desktop's window exists. Wine closes a desktop a second after
// the last program on it ends; a desktop started by a test keeps that test's output open,
// and under Xvfb a window that is the first on a new desktop never settles:
// scripts/test-windows runs the tests beside this program.

#include <windows.h>

#include <cstdio>

int main() {
  if (!::GetDesktopWindow()) return 1;
  std::fputs("desktop\n", stdout);
  std::fflush(stdout);
  char buffer[256];
  DWORD got = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
  }
  return 0;
}
