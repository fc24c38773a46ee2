#pragma once
// A temporary root (with a stand-in `cmd` first on PATH where the system has no cmd of its
// own), and small helpers to make servers whose start.bat runs a stand-in server program,
// and to wait for what the threads do.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json_text.h"
#include "platform/result.h"
#include "process/running_servers.h"
#include "tests/support/fake_programs.h"
#include "tests/support/process_probe.h"
#include "tests/support/temp_root.h"
#include "tests/support/under_wine.h"

namespace zelvin::testkit {

using namespace std::chrono_literals;

// Why the tests of a visible console skip under wine without a display: it cannot open a
// console window then, and the programs started in one fail. scripts/test-windows runs
// them again under Xvfb (label windowed).
inline constexpr const char* WINE_NO_CONSOLE_WINDOW =
    "wine without a display cannot open a console window of its own (CREATE_NEW_CONSOLE): run under Xvfb";
// Under wine without a display.
bool no_console_window();

// Polls `done` until it holds or `limit` has passed: far beyond what the steps awaited take
// on a loaded machine (thousands of console lines through a sanitized build take seconds).
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s);

// For a stop that must not wait for the grace: a grace that a server ending on its stop
// request never comes near, even on a loaded machine, and the bound such a stop stays under.
inline constexpr auto LONG_GRACE = 60s;
inline constexpr auto WELL_WITHIN_GRACE = 30s;

std::string read_text(const std::filesystem::path& path);
// The id a process of a server wrote into `file`, once written whole (0 if it never is).
std::int64_t pid_in(const std::filesystem::path& file);

// Runs `done` when it goes, also when a check ends the test early.
struct Finally {
  std::function<void()> done;
  ~Finally() { done(); }
};

class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest();
  ~ProcessTest() override;

  // A server folder (in the servers folder of the environment in force) with its zelvin.json (`meta`) and, when given, a start.bat holding
  // `start_bat` (without a cmd of the system's own: a shell script for the stand-in cmd).
  std::filesystem::path make_server(const std::string& name, const json& meta,
                                    const std::optional<std::string>& start_bat);
  // A palworld server (a game that runs its own start.bat) whose start.bat runs a stand-in
  // server program in its folder with `script` (tests/support/stand_in.h).
  std::filesystem::path make_script_server(const std::string& name, const std::string& script);

  std::string status_of(const std::string& name);

  // start_server, keeping a share of the started process so that the fixture can wait for
  // its watcher to be done before the root goes.
  Result<json> start(const std::string& name, bool show_cmd = false);

  // get_server_logs polled until `count` lines have come (or the deadline).
  std::vector<std::string> logs_until(const std::string& name, std::size_t count);

  TempRoot root_;
  FakePrograms programs_;
  std::vector<std::shared_ptr<process::ServerProcess>> started_;
};

}  // namespace zelvin::testkit
