// A second start of the program itself while a first one holds its root folder: zelvin.exe
// (the test's copy, beside the stand-in web view loader) under wine. This test holds the
// claim, as the first Zelvin does: in this session, or, holding only the PC's name of the
// claim, as a Zelvin of another session does (wine has one session).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "core/json_text.h"
#include "platform/handle_win32.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/system.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zelvin;
namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the second start is given and what it must leave as it was.
struct SecondStart {
  testkit::TempDir dir;
  fs::path folder = dir.path() / "stand-in";
  fs::path root = dir.path() / "root";
  fs::path record = root / "servers" / "Alpha" / "zelvin.json";
  // A record that a Zelvin listing its servers would show offline and rewrite.
  std::string written = json{{"name", "Alpha"}, {"game", "palworld"}, {"status", "online"}}.dump();

  SecondStart() {
    fs::create_directories(folder);
    fs::create_directories(record.parent_path());
    std::ofstream(record, std::ios::binary) << written;
    std::ofstream(folder / "play.json", std::ios::binary) << json{{"pages", {"/index.html"}}}.dump();
  }
  platform::ProcessRequest request() const {
    platform::ProcessRequest request;
    request.program = (fs::path(ZELVIN_STAND_IN_PROGRAM_DIR) / "zelvin.exe").string();
    request.working_dir = folder;
    request.extra_env = {{"ZELVIN_STAND_IN_FOLDER", folder.string()},
                         {"ZELVIN_TEST_ROOT", root.string()},
                         {"LOCALAPPDATA", (dir.path() / "local").string()}};
    return request;
  }
  void expect_untouched() const {
    EXPECT_FALSE(fs::exists(folder / "report.jsonl")) << "it made a web view: " << read_text(folder / "report.jsonl");
    EXPECT_EQ(read_text(record), written);
    EXPECT_FALSE(fs::exists(dir.path() / "local")) << "it made the web view's profile";
  }
};

// The message box of process `pid`, once it shows one.
HWND message_box_of(DWORD pid) {
  struct Search {
    DWORD pid;
    HWND found = nullptr;
  } search{pid};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& search = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t name[16] = {};
        ::GetClassNameW(window, name, 16);
        if (owner != search.pid || std::wstring(name) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
        search.found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string window_text(HWND window) {
  wchar_t text[1024] = {};
  ::GetWindowTextW(window, text, 1024);
  return platform::win32::narrow(text);
}

TEST(SecondStart, EndsAtOnceWithoutAWindowAndTouchesNothing) {
  if (!platform::env_var("DISPLAY")) GTEST_SKIP() << "needs a display (Xvfb)";
  const SecondStart start;
  ASSERT_EQ(platform::claim_single_instance(start.root), platform::InstanceClaim::claimed);
  platform::ProcessRequest request = start.request();
  // At once: a limit that the second start never comes near.
  request.time_limit = std::chrono::seconds(90);
  auto run = platform::run_to_completion(request);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_FALSE(run->timed_out) << "the second start stayed open";
  EXPECT_EQ(run->status.code, 0) << run->stderr_text;
  start.expect_untouched();
}

// The PC's name held without this session's: a Zelvin of another session runs on the root.
TEST(SecondStart, InAnotherSessionSaysSoAndTouchesNothing) {
  if (!platform::env_var("DISPLAY")) GTEST_SKIP() << "needs a display (Xvfb)";
  const SecondStart start;
  const std::wstring pc_name = platform::pc_instance_mutex(start.root);
  EXPECT_TRUE(pc_name.starts_with(L"Global\\Zelvin-")) << platform::win32::narrow(pc_name);
  HANDLE other_session = ::CreateMutexW(nullptr, FALSE, pc_name.c_str());
  ASSERT_NE(other_session, nullptr);

  platform::ProcessRequest request = start.request();
  request.ends_with_this_process = true;
  auto child = platform::start_process(request);
  ASSERT_TRUE(child.ok()) << child.error();
  // The message box is what the start waits on: a limit far above its coming.
  HWND box = nullptr;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while ((box = message_box_of(child->pid())) == nullptr && !child->has_ended() &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(box, nullptr) << "no message box";
  EXPECT_EQ(window_text(box), "Zelvin");
  // A message box's text is its static control, id 0xFFFF.
  EXPECT_EQ(window_text(::GetDlgItem(box, 0xFFFF)),
            "Zelvin est déjà ouvert dans une autre session de ce PC.\n"
            "Ferme-le dans cette session-là pour pouvoir l'ouvrir ici.");
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(child->wait().code, 0);
  start.expect_untouched();
  ::CloseHandle(other_session);
}

}  // namespace
