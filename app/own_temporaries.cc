#include "app/own_temporaries.h"

#include <array>
#include <filesystem>
#include <string>

#include "core/file_io.h"
#include "core/install_progress.h"
#include "core/save_marks.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "drive/compose_file.h"
#include "platform/utf8_path.h"
#include "steam/steamcmd.h"
#include "tunnel/agent_paths.h"

namespace zelvin::app {
namespace fs = std::filesystem;

namespace {

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view own : names) {
    if (name == own) return true;
  }
  return false;
}

std::string name_of(const fs::path& file) { return platform::path_utf8(file.filename()); }

// "jdk-<major>.zip": the archive a Java runtime is downloaded into.
bool is_java_archive(std::string_view name) {
  constexpr std::string_view prefix = "jdk-";
  constexpr std::string_view suffix = ".zip";
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) {
    return false;
  }
  const std::string_view major = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return major.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool is_server_folder_file(std::string_view name) {
  static constexpr std::array<std::string_view, 9> names = {
      core::META_FILE, core::PROGRESS_FILE, core::SAVE_MARK_FILE, drive::COMPOSE_FILE, "start.bat",
      // Minecraft's settings, and its downloads: the server's jar and Forge's installer.
      "server.properties", "eula.txt", "server.jar.part", "forge-installer.jar"};
  return is_one_of(names, name);
}

bool is_game_settings_file(std::string_view name) {
  static constexpr std::array<std::string_view, 3> names = {"GameUserSettings.ini", "Game.ini", "PalWorldSettings.ini"};
  return is_one_of(names, name);
}

void remove_temporaries_outside_servers() {
  // The DirectX runtime's marker, and the runtime installers that SteamCMD's games need.
  static constexpr std::array<std::string_view, 3> root_files = {"dx_installed.marker", "vcredist_x64.exe",
                                                                 "directx_redist.exe"};
  core::remove_temporary_files(core::root_dir(), [](std::string_view name) { return is_one_of(root_files, name); });
  core::remove_temporary_files(tunnel::playit_dir(),
                               core::any_of_names({name_of(tunnel::playit_exe_path()),
                                                   name_of(tunnel::claim_record_path()),
                                                   name_of(tunnel::address_cache_path())}));
  core::remove_temporary_files(steam::steamcmd_folder(), core::any_of_names({"steamcmd.zip"}));
  core::remove_temporary_files(core::root_dir() / "java", is_java_archive);
}

}  // namespace zelvin::app
