#pragma once
// The fixture of the setup_playit tests: a stand-in agent named playit.exe and stand-ins of
// taskkill, cmd and the browser opener.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/environment.h"
#include "core/server_paths.h"
#include "platform/process.h"
#include "tests/support/process_probe.h"
#include "tests/support/stand_in.h"
#include "tests/tunnel/agent_processes.h"
#include "tests/tunnel/tunnel_fixture.h"
#include "tunnel/agent_setup.h"

namespace zelvin::tunneltest {

// Each agent run writes its process id into agent-<pid>.pid, appends "start" to
// sequence.log and then writes started.flag. taskkill waits for the flag of an agent that
// runs (one may be ended before it wrote anything), then appends "kill", ends every agent
// and takes the flag away.
class AgentSetup : public TunnelFixture {
 protected:
  AgentSetup() {
    fs::create_directories(playit_dir());
    const std::string agent = core::path_text(playit_dir() / "playit.exe");
    const std::string flag = core::path_text(started_flag());
    programs_.add("taskkill", "append " + core::path_text(log("taskkill")) + " {args}\nonrunning " + agent +
                                  "\nwait " + flag + "\non\nappend " + core::path_text(sequence()) + " kill\nend " +
                                  agent + "\nmove " + flag + " " + flag + ".ended\nexit 128");
#ifndef _WIN32
    programs_.write_program("xdg-open", "printf '%s\\n' \"$#:$1\" >> '" + log("opened").string() + "'");
#endif
    programs_.add("cmd", "log " + core::path_text(log("cmd")));
  }

  ~AgentSetup() override {
    // Agents left running on purpose are ended here: by their own ids, or on Windows by
    // the stand-in taskkill, which ends this test's agents only.
#ifndef _WIN32
    for (const std::string& pid : alive_agents()) (void)platform::run_to_completion(kill_request(pid));
#else
    platform::ProcessRequest request;
    request.program = "taskkill";
    (void)platform::run_to_completion(request);
#endif
  }

#ifndef _WIN32
  static platform::ProcessRequest kill_request(const std::string& pid) {
    platform::ProcessRequest request;
    request.program = "kill";
    request.args = {pid};
    return request;
  }
#endif

  // How long setup_playit waits for the agent's claim link.
  static void set_claim_wait(std::chrono::milliseconds wait) {
    core::Environment env = core::environment();
    env.waits.playit_claim_wait = wait;
    core::set_environment(env);
  }

  fs::path sequence() const { return root_.outside() / "sequence.log"; }
  fs::path started_flag() const { return playit_dir() / "started.flag"; }

  // The agent as a stand-in running `script` (tests/support/stand_in.h).
  void agent_does(const std::string& script) {
    testkit::write_stand_in(playit_dir() / "playit.exe", "write agent-{pid}.pid {pid}\nappend " +
                                                              core::path_text(sequence()) + " start\nwrite " +
                                                              core::path_text(started_flag()) + "\n" + script);
  }

#ifndef _WIN32
  // The agent as a shell script running `sh_body`.
  void agent_runs_sh(const std::string& sh_body) {
    const fs::path agent = playit_dir() / "playit.exe";
    write_file(agent, "#!/bin/sh\necho $$ > agent-$$.pid\necho start >> '" + sequence().string() + "'\n" + sh_body + "\n");
    fs::permissions(agent, fs::perms::owner_all);
  }
#endif

  // What the browser opener was given. The opener is started before setup_playit
  // returns: once none runs, everything it was to write is there.
  std::string opened() {
#ifndef _WIN32
    EXPECT_TRUE(eventually([&] { return !child_may_run(programs_.bin() / "xdg-open"); }));
#endif
    return fs::exists(log("opened")) ? read_file(log("opened")) : "(none)";
  }

  std::vector<std::string> alive_agents() const {
    std::vector<std::string> pids;
    std::error_code error;
    for (fs::directory_iterator it(playit_dir(), error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (!name.starts_with("agent-")) continue;
      const std::string pid = name.substr(6, name.size() - 10);
      // An ended agent's id may since have been given to another program.
      if (!runs_program(pid, playit_dir() / "playit.exe")) continue;
      if (testkit::process_alive(std::stoll(pid))) pids.push_back(pid);
    }
    return pids;
  }
};

#ifdef _WIN32
inline constexpr const char* OPENS_AND_ENDS =
    "the claim link is opened by the Windows shell, which a test can't stand in for (wine's hands links to "
    "winebrowser and a Linux browser, and reads no per-user URL class that could name a stand-in)";
#endif

// What an agent does after its start while it waits to be ended.
inline constexpr const char* RUNS_ON = "sleep 600000";

// Prints the claim line amid the screen codes of a terminal program, then keeps writing on
// both outputs, 4 KB a round, and counts its rounds in alive.log; a failed write (a closed
// pipe) ends it.
inline constexpr const char* CLAIMING_AGENT =
    "printf '\\033[2J\\0338\\033[0mVisit link to setup \\033[1mhttps://playit.gg/claim/0a1b2c3d4e\\033[0m'\n"
    "pad=$(printf '%4000s' '')\n"
    "while printf '\\033[2J\\0338%stick' \"$pad\" && echo \"$pad tick\" >&2; do echo x >> alive.log; sleep 0.05; done";

}  // namespace zelvin::tunneltest
