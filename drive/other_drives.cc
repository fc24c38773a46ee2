#include "drive/other_drives.h"

#include <string>
#include <system_error>
#include <variant>

#include "core/environment.h"
#include "core/game.h"
#include "core/record_fields.h"
#include "core/server_folder_moves.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "drive/compose_file.h"
#include "platform/path_case.h"

namespace zelvin::drive {
namespace fs = std::filesystem;

namespace {

bool may_have_containers(const fs::path& folder) {
  const core::MetaRead read = core::read_meta(folder);
  const json* record = std::get_if<json>(&read);
  if (record == nullptr || !record->is_object() || !core::is_drive(core::record_game(*record))) return false;
  std::error_code ec;
  return core::text_or(*record, "status", "") != "error" || fs::exists(folder / COMPOSE_FILE, ec);
}

}  // namespace

Result<void> refuse_second_drive(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(core::servers_dir(), ec);
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path other = it->path();
    // The folder itself, however its name is spelt: on Windows "Drive" and "drive" are one.
    const bool itself = platform::case_folded(other.filename()) == platform::case_folded(folder.filename());
    if (itself || core::is_set_aside(other) || !may_have_containers(other)) continue;
    return fail("Zelvin ne fait tourner qu'un Drive à la fois : « " + core::path_text(other.filename()) +
                " » utilise déjà le port " + std::to_string(core::environment().ports.drive_web) +
                ". Supprime-le avant d'en créer un autre.");
  }
  return {};
}

}  // namespace zelvin::drive
