#include "tests/steam/steam_fixture.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "steam/runtime_prerequisites.h"
#include "core/server_paths.h"
#include "steam/steamcmd.h"
#include "tests/support/fake_batch_cmd.h"
#include "tests/support/stand_in.h"
#include "tests/support/stored_zip.h"

namespace zelvin::steamtest {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

FakeDownloads::FakeDownloads() {
  server_.server().Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    hits_[req.path] += 1;
    auto it = bodies_.find(req.path);
    if (it == bodies_.end()) {
      res.status = 404;
      res.set_content("Not Found", "text/plain");
      return;
    }
    res.status = it->second.first;
    res.set_content(it->second.second, "application/octet-stream");
  });
  server_.start();
}

void FakeDownloads::set(const std::string& path, std::string body, int status) {
  std::lock_guard lock(mutex_);
  bodies_[path] = {status, std::move(body)};
}

int FakeDownloads::hits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void write_script(const fs::path& file, const std::string& sh_body) {
  // Appended, not "." + name: GCC 12 warns of an overlapping copy there (-Wrestrict) when optimising.
  std::string temp_name(1, '.');
  temp_name += file.filename().string();
  temp_name += ".new";
  const fs::path temp = file.parent_path() / temp_name;
  write_file(temp, "#!/bin/sh\n" + sh_body + "\n");
  fs::permissions(temp, fs::perms::owner_all);
  fs::rename(temp, file);
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::string steamcmd_zip(const std::string& sh_body) {
  TempDir work;
  write_script(work.path() / "steamcmd.exe", sh_body);
  return stored_zip_of(work.path());
}

std::string steamcmd_stand_in_zip(const std::string& conf) {
  TempDir work;
  fs::copy_file(STEAMCMD_STAND_IN, work.path() / "steamcmd.exe");
  write_file(work.path() / "steamcmd.conf", conf + "\n");
  return stored_zip_of(work.path());
}

std::string steamcmd_body(const std::string& codes, const std::string& before_exit, const fs::path& go) {
  const std::string hold = go.empty() ? "hold() { :; }\n"
                                      : "hold() { i=0; while [ ! -e '" + go.string() +
                                            "'/\"$1\" ] && [ $i -lt 6000 ]; do sleep 0.02; i=$((i + 1)); done; }\n";
  return hold +
         "n=$(cat runs.txt 2>/dev/null || echo 0); n=$((n + 1)); echo $n > runs.txt\n"
         "printf '%s\\n' \"$@\" > args.$n\n"
         "dir=$2; app=$6\n"
         "cat \"$dir/install_progress.json\" > progress.$n 2>/dev/null\n"
         "hold start-$n\n"
         "echo 'Redirecting stderr to '\"'\"'logs/stderr.txt'\"'\"\n"
         "echo '[  0%] Checking for available updates...'\n"
         "echo '[----] Update complete, launching...' >&2\n"
         "printf ' Update state (0x3) reconfiguring, progress: 0.00 (0 / 0)\\r\\n'\n"
         "echo ' Update state (0x61) downloading, progress: 1.31 (32944546 / 2521022188)'\n"
         "hold dl-$n\n"
         "echo ' Update state (0x101) committing, progress: 99.00 (2496 / 2521)'\n"
         "set -- " + codes + "\n"
         "i=1; code=$1; while [ $i -lt $n ] && [ $# -gt 1 ]; do shift; code=$1; i=$((i + 1)); done\n"
         "[ \"$code\" = 0 ] && echo \"Success! App '2394010' fully installed.\"\n"
         "[ \"$code\" != 0 ] && echo \"Error! App '2394010' state is 0x202 after update job.\"\n" +
         before_exit + "\nexit $code";
}


SteamTest::SteamTest()
    : root_([this](core::Environment& env) {
        env.use_services_base(downloads_.tls().base_url());
        env.ca_bundle = downloads_.tls().ca_bundle();
        env.system_dll_folder = dll_folder();
        env.waits.steamcmd_retry_pause = 10ms;
        // Limits the stand-ins always answer within, however slow the machine; a test that
        // needs one to run out sets it short itself, for a stand-in that doesn't answer.
        env.waits.steamcmd_silence_limit = 2min;
        env.waits.installer_time_limit = 2min;
        env.waits.stop_grace = 300ms;
        env.waits.log_tail_create_tries = 3;
        env.waits.log_tail_create_wait = 10ms;
        env.waits.log_tail_missing_wait = 10ms;
        env.waits.log_tail_pass_wait = 10ms;
      }) {
  programs_.add_expand_archive_powershell();
#ifndef _WIN32
  programs_.write_program("cmd", FAKE_BATCH_CMD);
#endif
  answer_reg("");
  fs::create_directories(dll_folder());
}

void SteamTest::install_steamcmd(const std::string& conf) {
  fs::create_directories(steamcmd_dir());
  write_file(steamcmd_dir() / "steamcmd.conf", conf + "\n");
  const fs::path temp = steamcmd_dir() / "steamcmd.exe.new";
  fs::copy_file(STEAMCMD_STAND_IN, temp, fs::copy_options::overwrite_existing);
  // A steamcmd.exe that a case before has just run can still be held by the system for a
  // moment after its end (Windows keeps a program's file while its image goes): the
  // replacement waits for it to be let go.
  const fs::path program = steamcmd_dir() / "steamcmd.exe";
  std::error_code ec;
  fs::rename(temp, program, ec);
  for (const auto until = std::chrono::steady_clock::now() + 2min;
       ec == std::errc::permission_denied && std::chrono::steady_clock::now() < until; fs::rename(temp, program, ec)) {
    std::this_thread::sleep_for(10ms);
  }
  if (ec) throw fs::filesystem_error("cannot rename", temp, program, ec);
}

fs::path SteamTest::server_folder(const std::string& name) {
  const fs::path folder = root_.servers() / name;
  fs::create_directories(folder);
  return folder;
}

void SteamTest::put_directx_libraries() {
  for (const char* name : {"d3dx9_43.dll", "d3dx11_43.dll", "d3dx10_43.dll"}) write_file(dll_folder() / name, "dll");
}

void SteamTest::answer_reg(const std::string& stdout_text) {
  write_file(machine_.path() / "reg_answer.txt", stdout_text);
  programs_.add("reg", "args " + core::path_text(machine_.path() / "reg_args.txt") + "\ncat " +
                           core::path_text(machine_.path() / "reg_answer.txt"));
}

std::string SteamTest::served_stand_in(const std::string& downloaded_as, const std::string& script) {
  fs::path landing = root_.root() / downloaded_as;
  write_file(landing.replace_extension(".stand-in"), script + "\n");
  const fs::path program = machine_.path() / "served" / program_file_name("installer");
  fs::create_directories(program.parent_path());
  return read_file(write_stand_in(program, "exit 0"));
}

void SteamTest::serve_vcredist(const std::string& sh_body) {
  downloads_.set(steam::VCREDIST_PATH, "#!/bin/sh\n" + sh_body + "\n");
}

void SteamTest::serve_vcredist_stand_in(const std::string& script) {
  downloads_.set(steam::VCREDIST_PATH, served_stand_in("vcredist_x64.exe", script));
}

void SteamTest::serve_directx(const std::string& setup_body, std::size_t size) {
  std::string package;
#ifdef _WIN32
  // Under wine the package unpacks nothing: a stand-in can't make a program.
  package = served_stand_in("directx_redist.exe", "exit 0");
  (void)setup_body;
#else
  const fs::path setup = machine_.path() / "dxsetup.sh";
  write_file(setup, setup_body + "\n");
  package = "#!/bin/sh\n";
  if (!setup_body.empty()) {
    package += "[ \"$1\" = /Q ] || exit 9\n"
               "dir=${2#/T:}\n"
               "printf '#!/bin/sh\\nexec sh %s \"$@\"\\n' '" + setup.string() + "' > \"$dir/DXSETUP.exe\"\n"
               "chmod +x \"$dir/DXSETUP.exe\"\n";
  }
  package += "exit 0\n";
#endif
  package.resize(size, '\0');
  downloads_.set(steam::DIRECTX_REDIST_PATH, package);
}

}  // namespace zelvin::steamtest
