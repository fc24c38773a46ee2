// The French explanation of an engine that did not come up, from what systeminfo, wsl and
// dism say (stand-ins of them on PATH).
#include "drive/docker_diagnosis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "core/server_paths.h"
#include "tests/support/docker_limits.h"
#include "tests/support/fake_programs.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_root.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;

const std::string VIRTUALISATION_OFF_START =
    "La virtualisation matérielle (VT-x / AMD-V) est désactivée dans le BIOS/UEFI de ce PC.";
const std::string READY_YET_FAILED_START = "Docker Desktop a échoué à démarrer pour une raison inconnue";
const std::string WSL_NOT_READY_START = "La virtualisation est activée dans le BIOS, mais WSL2 n'est pas prêt";
const std::string WSL_UNVERIFIED_START = "La virtualisation est activée dans le BIOS, mais Zelvin n'a pas pu vérifier WSL2";
const std::string UNKNOWN_CAUSE_START = "Docker Desktop n'a pas pu démarrer — virtualisation introuvable.";

class DockerDiagnosis : public ::testing::Test {
 protected:
  // systeminfo printing `text` as it is (bytes, CR LF ends included).
  void systeminfo(const std::string& text) {
    std::ofstream(state_.path() / "systeminfo.txt", std::ios::binary) << text;
    programs_.add("systeminfo", "cat " + core::path_text(state_.path() / "systeminfo.txt"));
  }

  testkit::TempDir state_;
  testkit::TempRoot root_{[](core::Environment& env) { env.docker.probe_limit = testkit::drive_answer_limit(); }};
  testkit::FakePrograms programs_;
};

// wsl: `--version` and `-l -v` each answer with their exit code and output; the stand-in
// notes whether WSL_UTF8=1 reached it. dism: the state it prints for each feature, and
// its exit code.
struct Windows {
  std::string systeminfo;
  int wsl_version_code = 1;
  std::string wsl_version_output;
  int wsl_list_code = 1;
  std::string dism_subsystem;
  std::string dism_platform;
  int dism_code = 0;
};

TEST_F(DockerDiagnosis, TheDiagnosisFitsWhatWindowsSays) {
  const std::string en_yes = "Hyper-V Requirements:      VM Monitor Mode Extensions: Yes\r\n"
                             "                           Virtualization Enabled In Firmware: Yes\r\n"
                             "                           Second Level Address Translation: Yes\r\n";
  const std::string en_no = "Hyper-V Requirements:      VM Monitor Mode Extensions: Yes\r\n"
                            "                           Virtualization Enabled In Firmware: No\r\n";
  const std::string en_hypervisor =
      "Hyper-V Requirements:      A hypervisor has been detected. Features required for Hyper-V will not be displayed.\r\n";
  const std::string fr_yes = "Configuration requise pour Hyper-V: Extensions de mode du moniteur VM : Oui\r\n"
                             "      Virtualisation activée dans le microprogramme : Oui\r\n";
  // The console's code page (850): "é" is the byte 0x82.
  const std::string fr_no_cp850 = "      Virtualisation activ\x82" "e dans le microprogramme : Non\r\n";
  const std::string fr_hypervisor_cp850 =
      "Configuration requise pour Hyper-V: Un hyperviseur a \x82t\x82 d\x82tect\x82. Les fonctionnalit\x82s "
      "n\x82" "cessaires \x85 Hyper-V ne seront pas affich\x82" "es.\r\n";
  const std::string enabled = "Feature Name : Microsoft-Windows-Subsystem-Linux\r\nState : Enabled\r\n";
  const std::string disabled = "Feature Name : VirtualMachinePlatform\r\nState : Disabled\r\n";
  const std::string elevation = "\r\nError: 740\r\n\r\nElevated permissions are required to run DISM.\r\n";
  const std::string fr_enabled = "Nom de la fonctionnalité : VirtualMachinePlatform\r\nÉtat : Activé\r\n";
  const std::string fr_disabled_cp850 = "\x90tat : D\x82sactiv\x82\r\n";
  const std::string wsl_version = "WSL version: 1.1.3.0\r\nKernel version: 5.15.90.1\r\n";
  std::string wsl_version_utf16;
  for (char c : std::string("WSL version: 0.64\r\n")) wsl_version_utf16 += std::string{c, '\0'};

  struct Case {
    const char* what;
    Windows windows;
    std::string expected_start;
  };
  const std::vector<Case> cases = {
      {"English yes, wsl --version", {en_yes, 0, wsl_version}, READY_YET_FAILED_START},
      {"English yes, wsl --version as UTF-16", {en_yes, 0, wsl_version_utf16}, READY_YET_FAILED_START},
      {"English yes, wsl -l -v", {en_yes, 1, "", 0}, READY_YET_FAILED_START},
      {"English yes, --version without versions", {en_yes, 0, "Usage: ...\r\n", 1, enabled, disabled},
       WSL_NOT_READY_START},
      {"English yes, dism both enabled", {en_yes, 1, "", 1, enabled, enabled}, READY_YET_FAILED_START},
      {"English yes, dism one disabled", {en_yes, 1, "", 1, enabled, disabled}, WSL_NOT_READY_START},
      {"English yes, dism not elevated", {en_yes, 1, "", 1, elevation, elevation, 740}, WSL_UNVERIFIED_START},
      {"English yes, dism not elevated then disabled", {en_yes, 1, "", 1, elevation, disabled, 0}, WSL_NOT_READY_START},
      {"English no", {en_no}, VIRTUALISATION_OFF_START},
      {"hypervisor running", {en_hypervisor, 0, wsl_version}, READY_YET_FAILED_START},
      {"French yes, dism French enabled", {fr_yes, 1, "", 1, fr_enabled, fr_enabled}, READY_YET_FAILED_START},
      {"French no in the console's code page", {fr_no_cp850}, VIRTUALISATION_OFF_START},
      {"French hypervisor, dism disabled", {fr_hypervisor_cp850, 1, "", 1, fr_disabled_cp850, fr_enabled},
       WSL_NOT_READY_START},
      {"no deciding line", {"Virtualization Enabled In Firmware:\r\nOS Name: Windows\r\n"}, UNKNOWN_CAUSE_START},
      {"no systeminfo at all", {}, UNKNOWN_CAUSE_START},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Windows& w = c.windows;
    if (w.systeminfo.empty()) {
      fs::remove(programs_.bin() / testkit::program_file_name("systeminfo"));
    } else {
      systeminfo(w.systeminfo);
    }
    const fs::path out = state_.path();
    std::ofstream(out / "wsl_version.txt", std::ios::binary) << w.wsl_version_output;
    std::ofstream(out / "dism_subsystem.txt", std::ios::binary) << w.dism_subsystem;
    std::ofstream(out / "dism_platform.txt", std::ios::binary) << w.dism_platform;
#ifdef _WIN32
    // The stand-in can't show its environment: whether WSL_UTF8 reached wsl is checked elsewhere.
    programs_.add("wsl", "on --version\ncat " + core::path_text(out / "wsl_version.txt") + "\nexit " +
                             std::to_string(w.wsl_version_code) + "\non\nexit " + std::to_string(w.wsl_list_code));
#else
    programs_.write_program("wsl", "echo \"$WSL_UTF8\" > '" + (out / "wsl_utf8").string() +
                                       "'\n"
                                       "[ \"$1\" = --version ] && { cat '" +
                                       (out / "wsl_version.txt").string() + "'; exit " +
                                       std::to_string(w.wsl_version_code) + "; }\nexit " +
                                       std::to_string(w.wsl_list_code));
#endif
    programs_.add("dism.exe", "on * * /featurename:Microsoft-Windows-Subsystem-Linux\ncat " +
                                  core::path_text(out / "dism_subsystem.txt") +
                                  "\non * * /featurename:VirtualMachinePlatform\ncat " +
                                  core::path_text(out / "dism_platform.txt") + "\non\nexit " +
                                  std::to_string(w.dism_code));
    fs::remove(out / "wsl_utf8");

    const std::string text = drive::diagnose_docker_failure();
    EXPECT_TRUE(text.starts_with(c.expected_start)) << text;
    if (fs::exists(out / "wsl_utf8")) {
      std::ifstream in(out / "wsl_utf8");
      std::string value;
      std::getline(in, value);
      EXPECT_EQ(value, "1");
    }
  }
}

// dism that never answers is ended at its limit, and the text says it didn't answer in
// time, not that rights were missing. systeminfo, wsl and dism share one limit.
TEST_F(DockerDiagnosis, ADismThatDoesNotAnswerIsSaidSo) {
  systeminfo("Virtualization Enabled In Firmware: Yes\r\n");
  programs_.add("wsl", "exit 1");
  programs_.add("dism.exe",
                "on * * /featurename:Microsoft-Windows-Subsystem-Linux\nsleep 86400000\non\nout State : Enabled");
  testkit::set_limit(&core::DockerSetup::probe_limit, testkit::drive_shared_limit());
  EXPECT_EQ(drive::diagnose_docker_failure(),
            "La virtualisation est activée dans le BIOS, mais Zelvin n'a pas pu vérifier WSL2 sur ce PC (l'outil de "
            "vérification de Windows, dism, n'a pas répondu à temps). Ouvre une invite de commande en administrateur et "
            "tape : wsl --install puis redémarre Windows et relance la création du serveur.");
}

TEST_F(DockerDiagnosis, TheDiagnosisTextsAreWhole) {
  systeminfo("Virtualization Enabled In Firmware: No\r\n");
  EXPECT_EQ(drive::diagnose_docker_failure(),
            "La virtualisation matérielle (VT-x / AMD-V) est désactivée dans le BIOS/UEFI de ce PC. Docker Desktop ne "
            "peut pas fonctionner sans elle.\n\nComment l'activer :\n1. Redémarre le PC et entre dans le BIOS/UEFI "
            "(touche Suppr, F2, F10 ou Échap selon la carte mère, juste après l'allumage)\n2. Cherche une option \"Intel "
            "VT-x\", \"Intel Virtualization Technology\", \"AMD-V\" ou \"SVM Mode\" (souvent dans CPU Configuration ou "
            "Advanced)\n3. Active-la, sauvegarde (F10) et redémarre Windows\n4. Relance la création du serveur "
            "Nextcloud — Zelvin réessaiera automatiquement");
  // A systeminfo that never answers, alone under the short limit.
  programs_.add("systeminfo", "sleep 86400000");
  testkit::set_limit(&core::DockerSetup::probe_limit, testkit::drive_hang_limit());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(drive::diagnose_docker_failure(),
            "Docker Desktop n'a pas pu démarrer — virtualisation introuvable. Vérifie dans le BIOS/UEFI que la "
            "virtualisation (Intel VT-x / AMD-V) est activée, puis assure-toi que WSL2 est installé (invite de commande "
            "admin : wsl --install), redémarre le PC et relance.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, testkit::drive_answer_bound());
}

}  // namespace
}  // namespace zelvin
