// A program that runs servers or installs and is killed takes them with it: nothing of
// theirs runs on unseen. The test host starts two servers through the real start, or a
// Palworld install whose SteamCMD is downloading, and is then killed.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/record_files.h"
#include "tests/support/fake_programs.h"
#include "tests/support/process_probe.h"
#include "tests/support/scoped_env.h"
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

// A kill cut a memory change before start.bat, and the java the repair asks never answers:
// the host serves at once all the same (as the window opens), and the repair waits beside it.
TEST(KilledHost, AStartUpRepairThatWaitsOnJavaHoldsUpNothing) {
  testkit::TempDir dir;
  const fs::path root = dir.path() / "root";
  const fs::path folder = root / "servers" / "Mc";
  testkit::write_record(folder, {{"name", "Mc"}, {"game", "minecraft"}, {"version", "1.20.1"},
                                 {"status", "offline"}, {"ram", 6}});
  testkit::write_text(folder / "start.bat", "java -Xmx2G -jar server.jar\r\n");
  testkit::write_text(folder / "zelvin.saving", "");
  const fs::path asked = dir.path() / "java.pid";
  const fs::path jdk = dir.path() / "jdk-21";
  testkit::write_stand_in(jdk / "bin" / "java.exe", "on -version\nwrite " + asked.string() + " {pid}\nsleep 600000");
  const testkit::ScopedEnv java_home("JAVA_HOME", jdk.string());

  auto started = std::async(std::launch::async, [&] {
    return testkit::start_serving(testkit::host_request({"--root", root.string(), "--port", "0"}));
  });
  const std::int64_t java = pid_in_file(asked);
  ASSERT_GT(java, 0) << "the repair never asked java";
  // Far above what a start takes; a host that waits on java never gets there.
  const bool served = started.wait_for(60s) == std::future_status::ready;
  if (!served) testkit::kill_process(java);  // lets such a host go on, for the test to end
  testkit::StartedHost host = started.get();
  const testkit::ServingHost serving(std::move(host.child));
  ASSERT_TRUE(served) << "the host served only once java had been ended";

  httplib::Client client("127.0.0.1", host.port);
  const json servers =
      testkit::answer_value(testkit::call_host(client, host.token, "list_servers", json::object()), "list_servers");
  ASSERT_TRUE(servers.is_array() && servers.size() == 1) << servers.dump();
  EXPECT_EQ(servers[0].value("name", ""), "Mc");
  EXPECT_TRUE(testkit::process_alive(java));
  EXPECT_TRUE(fs::exists(folder / "zelvin.saving"));
  testkit::kill_process(java);
}

}  // namespace
}  // namespace zelvin
