// The first use of SteamCMD: its archive downloaded into the SteamCMD folder and unpacked
// there with PowerShell.
#include <system_error>

#include "core/environment.h"
#include "core/http.h"
#include "core/install_children.h"
#include "core/powershell_text.h"
#include "platform/process.h"
#include "steam/steamcmd.h"

namespace zelvin::steam {
namespace fs = std::filesystem;

fs::path steamcmd_folder() { return core::environment().root / "steamcmd"; }

fs::path steamcmd_exe_path() { return steamcmd_folder() / "steamcmd.exe"; }

Result<void> ensure_steamcmd() {
  std::error_code ec;
  if (fs::exists(steamcmd_exe_path(), ec)) return {};

  const fs::path folder = steamcmd_folder();
  fs::create_directories(folder, ec);
  if (ec) return fail("Erreur dossier SteamCMD: " + ec.message());

  const fs::path archive = folder / "steamcmd.zip";
  if (Result<void> got = core::download_file(core::environment().services.steamcmd + STEAMCMD_ARCHIVE_PATH, archive);
      !got) {
    return fail("Erreur téléchargement SteamCMD: " + got.error());
  }

  platform::ProcessRequest request;
  request.program = "powershell";
  request.args = {"-NoProfile", "-NonInteractive", "-Command",
                  "Expand-Archive -Force -LiteralPath " + core::powershell_quoted(archive) + " -DestinationPath " +
                      core::powershell_quoted(folder)};
  request.stdin_mode = platform::Stream::Null;
  request.stdout_mode = platform::Stream::Inherit;
  request.stderr_mode = platform::Stream::Inherit;
  core::for_install(request);
  Result<platform::RunOutput> unpacked = platform::run_to_completion(request);
  fs::remove(archive, ec);
  if (!unpacked) return fail("Erreur extraction SteamCMD: " + unpacked.error());

  if (!fs::exists(steamcmd_exe_path(), ec)) return fail("steamcmd.exe introuvable après installation.");
  return {};
}

}  // namespace zelvin::steam
