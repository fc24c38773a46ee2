// A program that runs servers or installs and is killed takes them with it: nothing of
// theirs runs on unseen. The test host starts two servers through the real start, or a
// Palworld install whose SteamCMD is downloading, and is then killed.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/record_files.h"
#include "tests/support/fake_programs.h"
#include "tests/support/process_probe.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_dir.h"
#include "tests/testhost/serving_host.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifndef _WIN32
// cmd as the servers use it ("/C call .\start.bat" in the server folder), run with sh in the
// server's folder.
constexpr const char* FAKE_CMD = R"([ "$1" = /C ] && [ "$2" = call ] && [ "$3" = '.\start.bat' ] || exit 64
exec sh ./start.bat)";
constexpr const char* RUN_SERVER = "exec ./server\n";
#else
constexpr const char* RUN_SERVER = "@server.exe\r\n";
#endif

// Ten times what a server's start, or its end after the host's, takes on a loaded machine
// (a program start takes seconds under wine).
template <typename Pred>
bool eventually(Pred done, std::chrono::milliseconds limit = 2min) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::int64_t pid_in_file(const fs::path& file) {
  std::int64_t pid = 0;
  eventually([&] {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty() || text.back() != '\n') return false;
    pid = std::stoll(text);
    return true;
  });
  return pid;
}

TEST(KilledHost, ItsServersAndWhatTheyStartedEndWithIt) {
  testkit::TempDir dir;
  testkit::FakePrograms programs;
#ifndef _WIN32
  programs.write_program("cmd", FAKE_CMD);
#endif
  const fs::path root = dir.path() / "root";
  const std::vector<std::string> names = {"one", "two"};
  for (const std::string& name : names) {
    const fs::path folder = root / "servers" / name;
    testkit::write_record(folder, {{"name", name}, {"game", "palworld"}, {"status", "offline"}});
    std::ofstream(folder / "start.bat", std::ios::binary) << RUN_SERVER;
    testkit::write_stand_in(folder / testkit::program_file_name("server"), "spawn grandchild.pid\nsleep 60000");
  }

  const auto host = testkit::serve(root);
  httplib::Client client("127.0.0.1", host->port);
  std::vector<std::int64_t> pids;
  for (const std::string& name : names) {
    const json answer = testkit::answer_value(
        testkit::call_host(client, host->token, "start_server", {{"name", name}, {"showCmd", false}}), "start_server");
    ASSERT_TRUE(answer.is_string());
    const std::string text = answer.get<std::string>();
    const auto at = text.find("PID: ");
    ASSERT_NE(at, std::string::npos) << text;
    pids.push_back(std::stoll(text.substr(at + 5)));
    pids.push_back(pid_in_file(root / "servers" / name / "grandchild.pid"));
  }
  for (std::int64_t pid : pids) ASSERT_TRUE(pid > 0 && testkit::process_alive(pid)) << pid;

  testkit::kill_process(host->child.pid());
  (void)host->child.wait();
  for (std::int64_t pid : pids) {
    EXPECT_TRUE(eventually([&] { return !testkit::process_alive(pid); })) << pid << " runs on after the host was killed";
  }
}

TEST(KilledHost, ASteamcmdDownloadEndsWithIt) {
  testkit::TempDir dir;
  testkit::FakePrograms programs;
  programs.add("reg", "out     Installed    REG_DWORD    0x1");
  const fs::path root = dir.path() / "root";
  fs::create_directories(root);
  std::ofstream(root / "dx_installed.marker", std::ios::binary) << "ok";
  // SteamCMD as a first use leaves it; this one holds in its download, with a process of
  // its own beside it.
  testkit::write_stand_in(root / "steamcmd" / "steamcmd.exe",
                          "out  Update state (0x61) downloading, progress: 1.31 (32944546 / 2521022188)\n"
                          "spawn " + (dir.path() / "beside.pid").string() + "\n"
                          "write " + (dir.path() / "steamcmd.pid").string() + " {pid}\n"
                          "sleep 600000");

  const auto host = testkit::serve(root);
  std::thread create([port = host->port, token = host->token] {
    httplib::Client client("127.0.0.1", port);
    (void)testkit::call_host(client, token, "create_server", {{"config", {{"game", "palworld"}, {"name", "Pal"}}}});
  });
  const std::int64_t steamcmd = pid_in_file(dir.path() / "steamcmd.pid");
  const std::int64_t beside = pid_in_file(dir.path() / "beside.pid");
  for (std::int64_t pid : {steamcmd, beside}) ASSERT_TRUE(pid > 0 && testkit::process_alive(pid)) << pid;

  testkit::kill_process(host->child.pid());
  (void)host->child.wait();
  create.join();
  for (std::int64_t pid : {steamcmd, beside}) {
    EXPECT_TRUE(eventually([&] { return !testkit::process_alive(pid); }))
        << pid << " runs on after the host was killed";
  }
}

}  // namespace
}  // namespace zelvin
