#pragma once
// What the window benchmarks share: a seeded root with one Palworld server whose start.bat
// the benchmark writes (started through a stand-in cmd on PATH), and one product or bare
// window process whose lines are read as they come and to which page scripts are sent.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace zelvin::bench {

inline constexpr const char* SERVER = "Bench";

// Opens the server's page, starts it and waits for its first line ("tick" in it) in the
// console; answers the page's badge.
inline constexpr const char* OPEN_CONSOLE = R"js(
  const until = async (check) => {
    const end = performance.now() + 30000;
    while (!check()) {
      if (performance.now() > end) throw new Error('timed out');
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  document.querySelector('#dashboard-server-list .server-card[data-server-name="Bench"]').click();
  await until(() => document.querySelector('#page-server-detail.active'));
  document.getElementById('btn-start-server').click();
  await until(() => [...document.querySelectorAll('#console-output > div')].some((n) => n.textContent.includes('tick')));
  return document.getElementById('server-page-badge').textContent;
)js";

// The processes of the stand-in server, not the window's.
inline bool is_server(const std::string& name) {
  return name == "sh" || name == "sleep" || name == "cmd" || name == "lineserver";
}

struct Setting {
  testkit::TempDir home;
  std::filesystem::path root = home.path() / "root";
  std::filesystem::path bin = home.path() / "bin";
  std::filesystem::path server_dir = root / "servers" / SERVER;

  explicit Setting(const std::string& server_script);
  void reset_record() const;
};

class Window {
 public:
  // `acceleration` as window_child.h takes it.
  Window(const Setting& setting, const std::string& acceleration, bool bare);
  ~Window();

  std::uint32_t pid() const { return child_->pid(); }

  // Seconds from the start of the process until it says `what`.
  double until(const std::string& what);
  void send(const std::string& script);
  // The page's answer (JSON text) to the script sent last.
  std::string answer();
  std::string run(const std::string& script) {
    send(script);
    return answer();
  }

 private:
  std::string next_line();

  std::chrono::steady_clock::time_point start_;
  std::optional<platform::Child> child_;
  std::optional<platform::PipeReader> out_;
  std::optional<platform::PipeWriter> in_;
};

[[noreturn]] void fail(const std::string& why);
std::string load_average();

}  // namespace zelvin::bench
