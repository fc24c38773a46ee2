#pragma once
// What the SteamCMD tests share: a loopback HTTPS stand-in for the SteamCMD archive and the
// runtime installers, a temporary root pointed at it with short pauses and generous limits,
// stand-in programs first on PATH (powershell, reg, cmd) and helpers that make stand-ins of
// SteamCMD, the installers and the game servers.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/json_text.h"
#include "tests/support/fake_programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_root.h"
#include "tests/support/tls_test_server.h"

namespace zelvin::steamtest {
using namespace zelvin::testkit;

// Serves each path from a table; any other path is 404. Counts the requests per path.
class FakeDownloads {
 public:
  FakeDownloads();
  void set(const std::string& path, std::string body, int status = 200);
  int hits(const std::string& path) const;
  TlsTestServer& tls() { return server_; }

 private:
  TlsTestServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<int, std::string>> bodies_;
  std::map<std::string, int> hits_;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& text);
void write_script(const std::filesystem::path& file, const std::string& sh_body);
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));
// The archive that holds one file, steamcmd.exe, with `sh_body` as its script.
std::string steamcmd_zip(const std::string& sh_body);
// The archive that holds the SteamCMD stand-in of tests/steam/steamcmd_stand_in.cc and its
// steamcmd.conf holding `conf`.
std::string steamcmd_stand_in_zip(const std::string& conf);

// A SteamCMD stand-in as a shell script, for what sh can do beyond steamcmd_stand_in.cc
// (the test host's path test installs the game servers through it): each run counts itself
// in runs.txt (in the SteamCMD folder, its working folder), keeps its arguments in args.N
// and the progress record it found in progress.N, prints a real-shaped session and exits
// with the N-th of `codes` (the last one past the end). The install folder is in $dir, the
// app id in $app, the exit code in $code. `before_exit` runs in sh just before it exits.
// With `go`, the run holds at `hold NAME` until the file go/NAME exists (two minutes at
// most): at its start (start-N) and after its download line (dl-N); `before_exit` may hold
// too.
std::string steamcmd_body(const std::string& codes, const std::string& before_exit = "",
                          const std::filesystem::path& go = {});


class SteamTest : public ::testing::Test {
 protected:
  SteamTest();

  std::filesystem::path steamcmd_dir() const { return root_.root() / "steamcmd"; }
  // The SteamCMD stand-in (tests/steam/steamcmd_stand_in.cc) put in place as steamcmd.exe,
  // as a first use would leave it, with its steamcmd.conf holding `conf`.
  void install_steamcmd(const std::string& conf);
  std::filesystem::path server_folder(const std::string& name);
  // The folder the DirectX check looks in, and its three libraries.
  std::filesystem::path dll_folder() const { return machine_.path() / "System32"; }
  void put_directx_libraries();
  // The stand-in reg answers `stdout_text` to the runtime query.
  void answer_reg(const std::string& stdout_text);
  // The bytes of a stand-in program (tests/support/stand_in.h) to be served for download;
  // its `script` is put where the download lands as `downloaded_as` in the root folder.
  std::string served_stand_in(const std::string& downloaded_as, const std::string& script);
  // Serves a Visual C++ installer that is a shell script running `sh_body`, or a stand-in
  // running `script`.
  void serve_vcredist(const std::string& sh_body);
  void serve_vcredist_stand_in(const std::string& script);
  // Serves a DirectX package of `size` bytes that unpacks a DXSETUP.exe running the sh
  // `setup_body` (or unpacks nothing when it is empty; always so on Windows).
  void serve_directx(const std::string& setup_body, std::size_t size = 10000000);

  FakeDownloads downloads_;
  TempDir machine_;
  TempRoot root_;
  FakePrograms programs_;
};

}  // namespace zelvin::steamtest
