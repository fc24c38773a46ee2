/*
 * Checks how a server name is reserved, held and given up, and how threads share it. A name is
 * reserved under a start id, then entered with its process and console, and a watcher gives it up
 * once the process it watches has ended. Some tests call the watcher functions in their own
 * thread, so the effects can be checked as soon as the call returns. Others race threads through
 * starting one name or reading one console.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "core/server_meta.h"
#include "process/console_threads.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "tests/process/process_fixture.h"

namespace zelvin::testkit {
namespace {

using process::RunningServer;

class Registry : public ProcessTest {};

std::shared_ptr<process::ServerProcess> quick_child(FakePrograms& programs) {
  platform::ProcessRequest request;
  request.program = programs.add("quick", "exit 0").string();
  request.stdout_mode = request.stderr_mode = platform::Stream::Null;
  Result<platform::Child> child = platform::start_process(request);
  EXPECT_TRUE(child.ok());
  return std::make_shared<process::ServerProcess>(std::move(*child));
}

TEST_F(Registry, AReservedNameIsHeldButNotRunning) {
  make_script_server("srv", "out never");
  // Not the "offline" that a stopped server ends with, so a write by the stop below would show.
  core::set_server_status("srv", "installing");
  const std::optional<process::StartId> start = process::reserve_server_name("srv");
  ASSERT_TRUE(start);
  EXPECT_FALSE(process::reserve_server_name("srv"));
  EXPECT_TRUE(process::is_running("srv"));
  EXPECT_EQ(process::running_server_names(), std::vector<std::string>{"srv"});

  Result<json> again = process::start_server("srv", false);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "Le serveur \"srv\" est déjà démarré.");
  EXPECT_EQ(*process::get_server_logs("srv"), json::array());
  EXPECT_EQ(process::send_console_command("srv", "x").error(), "Serveur \"srv\" non démarré.");
  EXPECT_EQ(*process::stop_server("srv"), "Serveur \"srv\" arrêté.");
  EXPECT_EQ(status_of("srv"), "installing") << "a stop must not overwrite a start in progress";

  process::cancel_reservation("srv", *start);
  EXPECT_FALSE(process::is_running("srv"));
}

TEST_F(Registry, AWatcherForgetsOnlyItsOwnStart) {
  make_script_server("srv", "");
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "own start" : "newer start holds the name");
    core::set_server_status("srv", "online");
    // Reserving fails on a held name. The first round's watcher leaves the entry in place, so the
    // end of the loop has to take it out for the second round.
    const std::optional<process::StartId> newer = process::reserve_server_name("srv");
    ASSERT_TRUE(newer);
    RunningServer entry;
    entry.console = std::make_shared<process::ConsoleBuffer>();
    entry.process = quick_child(programs_);
    entry.start = *newer;
    process::enter_running_server("srv", entry);

    // The watched child is not the one in the entry, so only the start id ties the two together.
    // An id 1000 higher matches no entry: the name stays held and the status stays "online".
    process::exit_watcher_thread(quick_child(programs_), "srv", own ? *newer : *newer + 1000);
    EXPECT_EQ(process::is_running("srv"), !own);
    EXPECT_EQ(status_of("srv"), own ? "offline" : "online");
    (void)process::take_running_server("srv");
  }
}

TEST_F(Registry, TheArkWatcherEndsTheLogTail) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  process::log_file_exit_watcher_thread(quick_child(programs_), "srv", 0, stop);
  EXPECT_TRUE(stop->load());
}

TEST_F(Registry, ConcurrentStartsOfOneNameStartItOnce) {
  make_script_server("srv", "read");
  constexpr int STARTS = 8;
  std::vector<std::thread> threads;
  std::atomic<int> started{0}, refused{0};
  for (int i = 0; i < STARTS; ++i) {
    threads.emplace_back([&] {
      // Not the fixture's start(), which appends to started_ without a lock. An answer with
      // another error is counted in neither total, so 1 + 7 = 8 would no longer add up.
      Result<json> answer = process::start_server("srv", false);
      if (answer) {
        ++started;
      } else if (answer.error() == "Le serveur \"srv\" est déjà démarré.") {
        ++refused;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(started.load(), 1);
  EXPECT_EQ(refused.load(), STARTS - 1);
  std::optional<RunningServer> entry = process::find_running_server("srv");
  ASSERT_TRUE(entry);
  // Added once the threads are joined, so that the fixture's destructor waits for this server's
  // watcher too.
  started_.push_back(entry->process);
}

TEST_F(Registry, ConcurrentReadersGetEachLineOnce) {
  make_script_server("srv", "lines 0 3000 l{i}\nread");
  ASSERT_TRUE(start("srv").ok());
  std::vector<std::string> got[2];
  std::atomic<std::size_t> total{0};
  auto reader = [&](std::vector<std::string>& mine) {
    eventually([&] {
      Result<json> answer = process::get_server_logs("srv");
      if (!answer) return true;
      for (const json& line : *answer) mine.push_back(line.get<std::string>());
      total += answer->size();
      // The sum over both readers decides, since one of them may get few lines or none.
      return total.load() >= 3000;
    });
  };
  std::thread a(reader, std::ref(got[0])), b(reader, std::ref(got[1]));
  a.join();
  b.join();
  std::set<int> seen;
  for (const auto& lines : got) {
    int previous = -1;
    for (const std::string& line : lines) {
      const int number = std::stoi(line.substr(1));
      EXPECT_GT(number, previous) << "each reader sees lines in order";
      previous = number;
      EXPECT_TRUE(seen.insert(number).second) << "line " << number << " handed out twice";
    }
  }
  EXPECT_EQ(seen.size(), 3000u);
}

}  // namespace
}  // namespace zelvin::testkit
