// The Visual C++ x64 runtime: asked of the registry through `reg`, else installed.
#include <mutex>
#include <sstream>
#include <system_error>

#include "core/environment.h"
#include "core/http.h"
#include "core/install_children.h"
#include "platform/process.h"
#include "platform/text.h"
#include "steam/runtime_prerequisites.h"

namespace zelvin::steam {
namespace fs = std::filesystem;

namespace {

constexpr const char* RUNTIME_KEY = "HKLM\\SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64";

// reg prints the value as "    Installed    REG_DWORD    0x1"; 0x0 means not installed.
bool registry_says_installed() {
  platform::ProcessRequest request;
  request.program = "reg";
  request.args = {"query", RUNTIME_KEY, "/v", "Installed"};
  core::for_install(request);
  Result<platform::RunOutput> run = platform::run_to_completion(request);
  if (!run) return false;
  const std::string text = platform::decode_program_output(run->stdout_text);
  for (std::string_view line : platform::split_lines(text)) {
    std::istringstream words{std::string(line)};
    std::string name, type, value;
    if (words >> name >> type >> value && name == "Installed" && type == "REG_DWORD") {
      std::string rest;
      if (!(words >> rest) && (value == "0x1" || value == "0x00000001")) return true;
    }
  }
  return false;
}

std::mutex& vcredist_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

Result<RuntimeReady> ensure_vcredist() {
  std::lock_guard lock(vcredist_lock());
  if (registry_says_installed()) return RuntimeReady{};

  const fs::path installer = core::environment().root / "vcredist_x64.exe";
  if (Result<void> got = core::download_file(core::environment().services.vcredist + VCREDIST_PATH, installer);
      !got) {
    return fail("Erreur téléchargement VCRedist: " + got.error());
  }
  Result<InstallerEnd> ran = run_installer(installer, {"/install", "/quiet", "/norestart"});
  if (!ran) return fail("Erreur installation VCRedist: " + ran.error());
  remove_installer_files(installer);

  if (ran->timed_out) {
    return fail("VCRedist ne s'est pas terminé en " + installer_limit_text() + " : arrêté. Installe manuellement depuis " +
                VCREDIST_SHOWN_ADDRESS);
  }
  switch (vcredist_verdict(ran->exit_code)) {
    case InstallerVerdict::success:
      return RuntimeReady{};
    case InstallerVerdict::success_after_reboot:
      return RuntimeReady{true};
    case InstallerVerdict::failure:
      break;
  }
  return fail("VCRedist a retourné le code " + std::to_string(ran->exit_code) + ". Installe manuellement depuis " +
              VCREDIST_SHOWN_ADDRESS);
}

InstallerVerdict vcredist_verdict(int exit_code) {
  switch (exit_code) {
    case 0:
    case 1638:
      return InstallerVerdict::success;
    case 3010:
    case 1641:
      return InstallerVerdict::success_after_reboot;
    default:
      return InstallerVerdict::failure;
  }
}

}  // namespace zelvin::steam
