#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/system.h"
#include "shell/app_context.h"
#include "shell/command_channel.h"
#include "shell/window_win32.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zelvin;
using namespace zelvin::shell;

const std::string RUNTIME_MISSING =
    "le runtime WebView2 est introuvable sur ce PC\n"
    "Installe le runtime WebView2 de Microsoft (gratuit, « Evergreen ») : "
    "https://developer.microsoft.com/microsoft-edge/webview2/";

int scaled(int logical, UINT dpi) { return ::MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

SIZE client_size(HWND window) {
  RECT client;
  ::GetClientRect(window, &client);
  return {client.right, client.bottom};
}

// What the window shows before the web view is asked for: its title and state, its size,
// its place in the monitor's work area, its icon, and the least size it can be made.
void check_window(HWND window) {
  wchar_t title[32] = {};
  ::GetWindowTextW(window, title, 32);
  EXPECT_STREQ(title, L"Zelvin");
  EXPECT_TRUE(::IsWindowVisible(window));
  const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_TRUE((style & WS_THICKFRAME) && (style & WS_MAXIMIZEBOX) && (style & WS_MINIMIZEBOX) && (style & WS_SYSMENU));
  EXPECT_NE(::SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);

  const UINT dpi = ::GetDpiForWindow(window);
  const SIZE opened = client_size(window);
  EXPECT_EQ(opened.cx, scaled(1200, dpi));
  EXPECT_EQ(opened.cy, scaled(760, dpi));

  RECT outer;
  ::GetWindowRect(window, &outer);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
  const RECT& work = monitor.rcWork;
  EXPECT_NEAR(outer.left - work.left, work.right - outer.right, 1);
  EXPECT_NEAR(outer.top - work.top, work.bottom - outer.bottom, 1);

  ::SetWindowPos(window, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const SIZE least = client_size(window);
  EXPECT_EQ(least.cx, scaled(900, dpi));
  EXPECT_EQ(least.cy, scaled(600, dpi));
  ::SetWindowPos(window, nullptr, 0, 0, 1600, 1000, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_GT(client_size(window).cx, opened.cx);
}

struct Opened {
  bool window_seen = false;
  Result<void> result;
};

Opened open_window(Win32WindowBackend& backend) {
  const AppContext context = generated_context(embedded_page_files(), backend_transport());
  const CommandChannel channel([](app::CommandCall&) { return false; },
                               [](const std::string&) -> Result<void> { return {}; });
  Opened opened;
  backend.set_observer({[&](HWND__* window) {
    opened.window_seen = true;
    check_window(window);
  }});
  opened.result = backend.open(context, channel);
  return opened;
}

class Win32Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::env_var("DISPLAY")) GTEST_SKIP() << "needs a display (Xvfb)";
  }
};

// The program's own start: the loader beside the program, and no runtime on this machine.
TEST_F(Win32Window, OpensThenReportsTheMissingRuntimeAndWhereToGetIt) {
  auto backend = start_backend();
  ASSERT_TRUE(backend.ok()) << backend.error();
  auto& window = dynamic_cast<Win32WindowBackend&>(**backend);
  const Opened opened = open_window(window);
  EXPECT_TRUE(opened.window_seen);
  ASSERT_FALSE(opened.result.ok());
  EXPECT_EQ(opened.result.error(), RUNTIME_MISSING);
}

TEST_F(Win32Window, OpensThenReportsAMissingLoader) {
  ASSERT_TRUE(start_backend().ok());
  const testkit::TempDir empty;
  Win32WindowBackend backend(empty.path());
  const Opened opened = open_window(backend);
  EXPECT_TRUE(opened.window_seen);
  ASSERT_FALSE(opened.result.ok());
  EXPECT_TRUE(opened.result.error().starts_with("WebView2Loader.dll n'a pas pu être chargé depuis "))
      << opened.result.error();
}

}  // namespace
