#include "steam/game_installs.h"

#include <system_error>

#include "core/install_progress.h"
#include "core/record_fields.h"
#include "steam/ark_start_script.h"
#include "steam/game_files.h"
#include "steam/palworld_start_script.h"
#include "steam/runtime_prerequisites.h"
#include "steam/steamcmd.h"

namespace zelvin::steam {
namespace fs = std::filesystem;

namespace {

// What differs between the two games' installs.
struct GameInstall {
  const char* directx_start;
  const char* directx_ok;
  const char* steamcmd_start;
  const char* label;
  std::uint32_t app_id;
  const char* downloaded;
  // SteamCMD can end with 0 without having installed anything: the program the start
  // looks for must be there.
  bool (*server_installed)(const fs::path&);
  const char* server_program;
  std::uint8_t config_step;
  const char* done;
  Result<void> (*write_files)(const json&, const fs::path&, const GameFileErrors&, const BeforeStartBat&);
  GameFileErrors errors;
};

constexpr const char* REBOOT_NOTE = " (redémarre Windows pour terminer son installation)";

void progress(const fs::path& folder, std::uint8_t step, const std::string& msg) {
  core::write_install_progress(folder, step, msg);
}

// The creation's settings as the files take them: the number of players is the one the
// record holds (the config's whole number, else the record's default), not a game's own
// default, so the record, the settings file and start.bat show one number.
json settings_as_recorded(const json& config) {
  json settings = config.is_object() ? config : json::object();
  settings["max_players"] = core::whole_or(config, "max_players", core::DEFAULT_MAX_PLAYERS);
  return settings;
}

Result<void> run_install(const GameInstall& game, const json& creation, const fs::path& folder,
                         Result<void> (*check)(const json&, const fs::path&)) {
  const json config = settings_as_recorded(creation);
  // The server program is not there yet: its path is the one it will have.
  if (Result<void> checked = check(config, folder); !checked) return checked;

  progress(folder, 5, "Vérification des prérequis (VCRedist)...");
  if (Result<RuntimeReady> vc = ensure_vcredist(); vc) {
    progress(folder, 10, std::string("✓ VCRedist OK") + (vc->reboot_needed ? REBOOT_NOTE : ""));
  } else {
    progress(folder, 8, "⚠ VCRedist: " + vc.error() + " — continue quand même...");
  }
  progress(folder, 11, game.directx_start);
  if (Result<RuntimeReady> dx = ensure_directx(); dx) {
    progress(folder, 14, std::string(game.directx_ok) + (dx->reboot_needed ? REBOOT_NOTE : ""));
  } else {
    progress(folder, 13, "⚠ DirectX: " + dx.error() + " — continue quand même...");
  }

  progress(folder, 15, game.steamcmd_start);
  if (Result<void> installed = steamcmd_app_update(folder, game.label, game.app_id); !installed) return installed;
  progress(folder, 85, game.downloaded);
  progress(folder, 88, "Vérification des fichiers...");
  if (!game.server_installed(folder)) {
    return fail(std::string("SteamCMD s'est terminé sans installer ") + game.server_program +
                " dans le dossier du serveur. Vérifie ta connexion internet et l'espace disque, puis réessaie.");
  }
  progress(folder, game.config_step, "Génération de la configuration...");
  const auto before_start_bat = [&] { progress(folder, 96, "Génération du script de démarrage..."); };
  if (Result<void> written = game.write_files(config, folder, game.errors, before_start_bat); !written) {
    return written;
  }
  progress(folder, 100, game.done);

  std::error_code ec;
  fs::remove(folder / core::PROGRESS_FILE, ec);
  return {};
}

}  // namespace

Result<void> install_ark(const json& config, const fs::path& folder) {
  static const GameInstall ark{
      "Installation DirectX Runtime...",
      "✓ DirectX OK",
      "Téléchargement ARK via SteamCMD (~15 Go, 30-60 min)...",
      "ARK: Survival Evolved (~15 Go)",
      ARK_APP_ID,
      "✓ Serveur ARK téléchargé",
      ark_server_exe_installed,
      "ShooterGameServer.exe",
      91,
      "✓ Installation ARK terminée !",
      write_ark_files,
      {"Erreur dossier config ARK: {}", "Erreur GameUserSettings.ini: {}", "Erreur Game.ini: {}",
       "Erreur start.bat ARK: {}"},
  };
  return run_install(ark, config, folder, check_ark_files);
}

Result<void> install_palworld(const json& config, const fs::path& folder) {
  static const GameInstall palworld{
      "Installation DirectX Runtime (~95 Mo, 1-2 min)...",
      "✓ DirectX Runtime OK",
      "Téléchargement de SteamCMD...",
      "Palworld (~3 Go)",
      PALWORLD_APP_ID,
      "✓ Serveur Palworld téléchargé",
      palserver_exe_installed,
      "PalServer.exe",
      92,
      "✓ Installation terminée !",
      write_palworld_files,
      {"Erreur dossier config Palworld: {}", "Erreur PalWorldSettings.ini: {}", "", "Erreur start.bat Palworld: {}"},
  };
  return run_install(palworld, config, folder, check_palworld_files);
}

}  // namespace zelvin::steam
