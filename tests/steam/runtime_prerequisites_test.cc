// The Visual C++ and DirectX runtimes: what the registry, the marker and the libraries say,
// and what the installers answer.
#include <gtest/gtest.h>

#include <tuple>

#include "core/environment.h"
#include "core/server_paths.h"
#include "steam/runtime_prerequisites.h"
#include "tests/steam/steam_fixture.h"
#include "tests/support/stand_in.h"

namespace zelvin::steamtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// This answer and REG_ZERO differ only in the last digit of the Installed value, so swapping one
// for the other changes nothing but the value that is read.
constexpr const char* REG_ONE = "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64\r\n"
                                "    Installed    REG_DWORD    0x1\r\n";
constexpr const char* REG_ZERO = "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64\r\n"
                                 "    Installed    REG_DWORD    0x0\r\n";

// Folds a result into one string so that a table can hold successes and failures in the same
// column: an error gives its own text, a success gives "ok" or "ok, reboot".
std::string outcome(const Result<steam::RuntimeReady>& got) {
  if (!got) return got.error();
  return got->reboot_needed ? "ok, reboot" : "ok";
}

// An installer that doesn't end by itself while the test runs.
constexpr const char* HANGS = "sleep 600000";

class RuntimePrerequisites : public SteamTest {
 protected:
  fs::path marker() const { return root_.root() / "dx_installed.marker"; }
  // A marker that doesn't exist reads as "(none)", which keeps it apart from a marker that exists
  // but is empty.
  std::string marker_word() const { return fs::exists(marker()) ? read_file(marker()) : "(none)"; }
};

// Only the value 0x1 spares the download. 0x0, an empty answer and a reg program that isn't there
// each lead to one download, and so does 0x10, which would pass for installed if the value were
// matched by its first characters.
TEST_F(RuntimePrerequisites, VisualCppByRegistryAnswerAndInstallerCode) {
  struct Case {
    std::string reg;        // what reg prints; "missing" removes reg
    std::string installer;  // the installer's stand-in script; empty: nothing served
    // Compared as a beginning, since the 404 message goes on after "pour " with text the table
    // doesn't hold.
    std::string outcome;
    int downloads;
  };
  const std::string manual = ". Installe manuellement depuis aka.ms/vs/17/release/vc_redist.x64.exe";
  const Case cases[] = {
      {REG_ONE, "exit 0", "ok", 0},
      {REG_ZERO, "exit 0", "ok", 1},
      {"", "exit 0", "ok", 1},
      {"missing", "exit 0", "ok", 1},
      {REG_ZERO, "exit 5", "VCRedist a retourné le code 5" + manual, 1},
      {REG_ZERO, HANGS, "VCRedist ne s'est pas terminé en 0 minute(s) : arrêté" + manual, 1},
      {"Installed REG_DWORD 0x10", "", "Erreur téléchargement VCRedist: HTTP 404 Not Found pour ", 1},
  };
  // Each round starts from this copy, so the one-second limit of the HANGS case is gone again when
  // the 404 case after it runs.
  const core::Environment generous = core::environment();
  const fs::path installer = root_.root() / "vcredist_x64.exe";
  int downloads = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reg + " / " + c.installer);
    // Only the installer that never ends gets a short limit.
    core::Environment env = generous;
    // One second counted in whole minutes is 0, hence the "0 minute(s)" in the expected message.
    if (c.installer == HANGS) env.waits.installer_time_limit = 1s;
    core::set_environment(env);
    if (c.reg == "missing") {
      fs::remove(programs_.bin() / testkit::program_file_name("reg"));
    } else {
      answer_reg(c.reg);
    }
    // Refusing the download first means that a case with an empty installer meets the 404 and not
    // the script served for the case before it.
    downloads_.set(steam::VCREDIST_PATH, "", 404);
    // The case's script stands under the quiet-install arguments. No case expects code 99, so a
    // run that ended with it would not match the table.
    if (!c.installer.empty()) serve_vcredist_stand_in("on /install /quiet /norestart\n" + c.installer + "\non\nexit 99");
    const std::string got = outcome(steam::ensure_vcredist());
    EXPECT_TRUE(got.starts_with(c.outcome)) << got;
    downloads += c.downloads;
    // The hits add up over the whole test, so they are compared with a running total: 0 after the
    // first case, then one more per case, 6 at the end. The request answered by 404 counts too.
    EXPECT_EQ(downloads_.hits(steam::VCREDIST_PATH), downloads);
    // The installer must be gone whatever happened: success, an error code, a run stopped at its
    // limit or a failed download.
    EXPECT_FALSE(fs::exists(installer));
  }
  EXPECT_EQ(read_file(machine_.path() / "reg_args.txt"),
            "query\nHKLM\\SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64\n/v\nInstalled\n");
}

TEST_F(RuntimePrerequisites, DirectXByMarkerLibrariesAndSetupCode) {
  // The loop creates three empty files. That is enough for an "ok", so the libraries count by
  // being there and not by what they hold.
  const std::string put_libraries = "for f in d3dx9_43.dll d3dx11_43.dll d3dx10_43.dll; do : > '" +
                                    dll_folder().string() + "'/$f; done";
  struct Case {
    std::string marker;  // before; empty: none
    bool libraries;      // present before
    std::string setup;   // DXSETUP's sh body; "none": the package unpacks nothing; "404": not served
    std::size_t size;
    std::string outcome;
    std::string marker_after;
  };
  // "$*" joins the arguments with spaces, so anything but the single argument /silent ends in code
  // 99, which no case expects.
  const std::string setup_check = "[ \"$*\" = /silent ] || exit 99\n";
  // An "ok" marker settles the matter even without libraries, and its line ending is left as it
  // was. "OK" in capitals is not that word: with the libraries present it is replaced by
  // "ok_already_present". "skipped" and "failed_uac" don't stop a new attempt. A package of
  // 10000000 bytes is unpacked, while one byte less is refused as incomplete.
  const Case cases[] = {
      {"ok\r\n", false, "404", 0, "ok", "ok\r\n"},
      {"OK", true, "404", 0, "ok", "ok_already_present"},
      {"failed_uac", true, "404", 0, "ok", "ok_already_present"},
      {"", false, setup_check + put_libraries + "; exit 0", 10000000, "ok", "ok"},
      {"skipped", false, setup_check + put_libraries + "; exit 0", 10000000, "ok", "ok"},
      {"", false, setup_check + "exit 0", 10000000,
       "DXSETUP a terminé, mais les bibliothèques d3dx restent introuvables.", "(none)"},
      {"", false, setup_check + "exit 5", 10000000, "DXSETUP a retourné le code 5. Lance Zelvin en tant qu'administrateur.",
       "failed_uac"},
      {"", false, "none", 10000000, "DirectX legacy runtime non installé.", "skipped"},
      {"", false, "exit 0", 9999999, "Package DirectX incomplet — DirectX ignoré pour cette installation.",
       "failed_incomplete"},
      {"", false, "404", 0, "DirectX: impossible de télécharger le package (HTTP 404", "failed_no_network"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker + " / " + c.setup);
#ifdef _WIN32
    // Under wine the package unpacks no DXSETUP (see serve_directx): the cases that run one
    // are left to the other systems.
    if (c.setup != "404" && c.setup != "none" && c.size == 10000000) continue;
#endif
    // Libraries made by one case would make the next look already installed: the "skipped" case
    // follows one that creates them and must end in "ok", not "ok_already_present".
    fs::remove_all(dll_folder());
    fs::create_directories(dll_folder());
    fs::remove(marker());
    if (!c.marker.empty()) write_file(marker(), c.marker);
    if (c.libraries) put_directx_libraries();
    if (c.setup == "404") {
      downloads_.set(steam::DIRECTX_REDIST_PATH, "", 404);
    } else {
      serve_directx(c.setup == "none" ? "" : c.setup, c.size);
    }
    const std::string got = outcome(steam::ensure_directx());
    EXPECT_TRUE(got.starts_with(c.outcome)) << got;
    EXPECT_EQ(marker_word(), c.marker_after);
    EXPECT_FALSE(fs::exists(root_.root() / "directx_redist.exe"));
    // The unpacked folder must not stay behind, as a DXSETUP left in it would be run by the next
    // call instead of a new download.
    EXPECT_FALSE(fs::exists(root_.root() / "directx_redist"));
  }
}

// Codes above 255 can't come from a POSIX stand-in: the verdicts are checked directly.
TEST(InstallerVerdicts, ExitCodes) {
  using steam::InstallerVerdict;
  // Each row holds the code, then the verdict for VCRedist, then the one for DXSETUP. The two
  // disagree on 1638, 1603 and 1641, so one function can't serve both.
  const std::tuple<int, InstallerVerdict, InstallerVerdict> cases[] = {
      {0, InstallerVerdict::success, InstallerVerdict::success},
      {1638, InstallerVerdict::success, InstallerVerdict::failure},
      {1603, InstallerVerdict::failure, InstallerVerdict::success},
      {3010, InstallerVerdict::success_after_reboot, InstallerVerdict::success_after_reboot},
      {1641, InstallerVerdict::success_after_reboot, InstallerVerdict::failure},
      {5, InstallerVerdict::failure, InstallerVerdict::failure},
      {-1, InstallerVerdict::failure, InstallerVerdict::failure},
  };
  for (const auto& [code, vcredist, dxsetup] : cases) {
    EXPECT_EQ(steam::vcredist_verdict(code), vcredist) << code;
    EXPECT_EQ(steam::dxsetup_verdict(code), dxsetup) << code;
  }
}

TEST_F(RuntimePrerequisites, ASetupLeftUnpackedByAnEarlierRunIsRunFirst) {
  fs::create_directories(root_.root() / "directx_redist");
  std::string script;
  for (const char* name : {"d3dx9_43.dll", "d3dx11_43.dll", "d3dx10_43.dll"}) {
    script += "write " + core::path_text(dll_folder() / name) + "\n";
  }
  testkit::write_stand_in(root_.root() / "directx_redist" / "DXSETUP.exe", script);
  EXPECT_EQ(outcome(steam::ensure_directx()), "ok");
  EXPECT_EQ(marker_word(), "ok");
  // No hit shows that the "ok" came from the DXSETUP already on disk and not from a fresh package.
  EXPECT_EQ(downloads_.hits(steam::DIRECTX_REDIST_PATH), 0);
  EXPECT_FALSE(fs::exists(root_.root() / "directx_redist"));
}

}  // namespace
}  // namespace zelvin::steamtest
