#include "steam/game_files.h"

#include <system_error>

#include "core/file_io.h"
#include "steam/ark_settings_files.h"
#include "steam/ark_start_script.h"
#include "steam/palworld_settings_file.h"
#include "steam/palworld_start_script.h"
#include "steam/setting_refusals.h"

namespace zelvin::steam {
namespace fs = std::filesystem;

namespace {

std::string filled(const std::string& pattern, const std::string& detail) {
  std::string out = pattern;
  if (std::size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, detail);
  return out;
}

Result<void> write_one(const fs::path& file, const std::string& text, const std::string& error) {
  if (Result<void> written = core::write_file_text(file, text); !written) return fail(filled(error, written.error()));
  return {};
}

// Makes `inside` and the folders between it and the server folder, one at a time, but
// never the server folder itself: a server that a deletion or a rename moved away is not
// made again with only the files of a save.
Result<void> make_folder(const fs::path& server_folder, const fs::path& inside, const std::string& error) {
  std::error_code ec;
  fs::path made = server_folder;
  for (const fs::path& part : inside.lexically_relative(server_folder)) {
    made /= part;
    fs::create_directory(made, ec);
    if (ec) return fail(filled(error, ec.message()));
  }
  return {};
}

Result<void> write_start_bat(const fs::path& folder, const std::string& text, const GameFileErrors& errors,
                             const BeforeStartBat& before_start_bat) {
  if (before_start_bat) before_start_bat();
  Result<void> written = core::write_batch_file(folder / "start.bat", text);
  if (!written && !errors.start_bat.empty()) return fail(filled(errors.start_bat, written.error()));
  return {};
}

}  // namespace

Result<void> check_ark_files(const json& settings, const fs::path& folder) {
  if (Result<void> checked = check_ark_settings(settings); !checked) return checked;
  return check_ark_start_bat(settings, find_ark_server_exe(folder));
}

Result<void> check_palworld_files(const json& settings, const fs::path& folder) {
  if (Result<void> checked = check_palworld_settings(settings); !checked) return checked;
  return check_palworld_start_bat(settings, find_palserver_exe(folder));
}

Result<void> write_ark_files(const json& settings, const fs::path& folder, const GameFileErrors& errors,
                             const BeforeStartBat& before_start_bat) {
  if (Result<void> checked = check_ark_files(settings, folder); !checked) return checked;
  const Result<std::string> start_bat = ark_start_bat(settings, find_ark_server_exe(folder), false);
  if (!start_bat) return fail(start_bat.error());

  const fs::path config = ark_config_folder(folder);
  if (Result<void> made = make_folder(folder, config, errors.config_folder); !made) return made;
  if (Result<void> w = write_one(config / "GameUserSettings.ini", ark_game_user_settings_ini(settings),
                                 errors.settings_file);
      !w) {
    return w;
  }
  if (Result<void> w = write_one(config / "Game.ini", ark_game_ini(settings), errors.game_ini); !w) return w;
  return write_start_bat(folder, *start_bat, errors, before_start_bat);
}

Result<void> write_palworld_files(const json& settings, const fs::path& folder, const GameFileErrors& errors,
                                  const BeforeStartBat& before_start_bat) {
  if (Result<void> checked = check_palworld_files(settings, folder); !checked) return checked;
  const Result<std::string> start_bat = palworld_start_bat(settings, find_palserver_exe(folder));
  if (!start_bat) return fail(start_bat.error());

  const fs::path config = palworld_config_folder(folder);
  if (Result<void> made = make_folder(folder, config, errors.config_folder); !made) return made;
  if (Result<void> w = write_one(config / "PalWorldSettings.ini", palworld_settings_ini(settings),
                                 errors.settings_file);
      !w) {
    return w;
  }
  return write_start_bat(folder, *start_bat, errors, before_start_bat);
}

}  // namespace zelvin::steam
