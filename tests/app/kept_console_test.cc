// The lines kept from a server's ended run belong to that server: a delete or a rename
// drops them, so a new server given the name starts with an empty console.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "app/registry_commands.h"
#include "core/environment.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "platform/utf8_path.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "tests/app/record_files.h"
#include "tests/support/fake_batch_cmd.h"
#include "tests/support/fake_programs.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_root.h"

namespace zelvin::kept_console {
namespace {

namespace fs = std::filesystem;
using testkit::write_record;
using testkit::write_text;

bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class KeptConsoleTest : public ::testing::Test {
 protected:
  testkit::TempRoot root_{[](core::Environment& env) { env.waits.delete_pause = std::chrono::milliseconds(10); }};
  testkit::FakePrograms programs_;
  std::vector<std::shared_ptr<process::ServerProcess>> started_;

  fs::path folder(const std::string& name) const { return root_.servers() / platform::utf8_path(name); }

  void SetUp() override {
#ifndef _WIN32
    programs_.write_program("cmd", testkit::FAKE_BATCH_CMD);
#endif
  }
  void TearDown() override {
    // Each watcher lets go of its process as its last step, before the root goes.
    for (const auto& process : started_) EXPECT_TRUE(eventually([&] { return process.use_count() == 1; }));
  }

  void make_server(const std::string& name) {
#ifndef _WIN32
    write_text(folder(name) / "start.bat", "\"./server\"\n");
#else
    write_text(folder(name) / "start.bat", "@server.exe\r\n");
#endif
    write_record(folder(name), {{"name", name}, {"game", "palworld"}, {"status", "offline"}});
  }

  // A server that prints what a game might print at its first start, and ends by itself;
  // the page hasn't read its lines yet.
  void run_until_it_ends(const std::string& name) {
    make_server(name);
    testkit::write_stand_in(folder(name) / testkit::program_file_name("server"),
                            "out Mot de passe administrateur : Tq84-secret\nexit 1");
    Result<json> started = process::start_server(name, false);
    ASSERT_TRUE(started) << started.error();
    if (auto entry = process::find_running_server(name)) started_.push_back(entry->process);
    // Offline is the watcher's last word on the folder. Read as Zelvin reads it: the record
    // may be being replaced meanwhile, which Windows shows a plain open as a failure.
    ASSERT_TRUE(eventually([&] {
      const core::MetaRead read = core::read_meta(folder(name));
      const json* record = std::get_if<json>(&read);
      return process::held_state(name) == process::HeldState::free && record != nullptr &&
             record->value("status", "") == "offline";
    }));
    const std::optional<process::ServerConsole> kept = process::server_console(name);
    ASSERT_TRUE(kept && kept->ended) << "its console is kept under its name";
    ASSERT_TRUE(eventually([&] { return kept->console->lock().end() == 1; }));
  }
};

TEST_F(KeptConsoleTest, ANewServerUnderTheNameStartsWithAnEmptyConsole) {
  struct Case {
    const char* what;
    std::vector<std::string> ended;  // servers that ran and ended
    std::function<Result<std::string>()> change;
    std::vector<std::string> new_servers;  // made afterwards, and read
  };
  const std::vector<Case> cases = {
      {"deleted", {"Alpha"}, [] { return app::delete_server("Alpha"); }, {"Alpha"}},
      {"renamed", {"Alpha"}, [] { return app::rename_server("Alpha", "Beta"); }, {"Alpha", "Beta"}},
      // Gamma's folder went by hand: what Gamma left isn't the renamed server's either.
      {"renamed onto a name with kept lines",
       {"Alpha", "Gamma"},
       [&] {
         fs::remove_all(folder("Gamma"));
         return app::rename_server("Alpha", "Gamma");
       },
       {"Gamma"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : c.ended) ASSERT_NO_FATAL_FAILURE(run_until_it_ends(name));
    Result<std::string> changed = c.change();
    ASSERT_TRUE(changed) << changed.error();
    for (const std::string& name : c.new_servers) {
      if (!fs::exists(folder(name))) make_server(name);
      EXPECT_EQ(*process::get_server_logs(name), json::array()) << name;
    }
    for (const char* name : {"Alpha", "Beta", "Gamma"}) fs::remove_all(folder(name));
  }
}

}  // namespace
}  // namespace zelvin::kept_console
