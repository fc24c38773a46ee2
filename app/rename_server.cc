#include <filesystem>
#include <system_error>

#include "app/name_rules.h"
#include "app/registry_commands.h"
#include "core/name_claims.h"
#include "core/save_marks.h"
#include "core/server_folder_moves.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "process/running_servers.h"
#include "process/server_control.h"

namespace zelvin::app {
namespace fs = std::filesystem;

namespace {

bool something_at(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

Result<std::string> rename_server(const std::string& old_name, const std::string& new_name) {
  if (!is_valid_new_name(new_name)) return fail("Nom invalide (pas d'espaces ni caractères spéciaux).");
  // Both names are held until the folder has moved: no creation, deletion or start of
  // either comes in between. The hold comes before the running test, so a start that got
  // in first is seen running here, and one that comes later sees the hold.
  const core::NameClaim claim({old_name, new_name}, core::NameWork::rename);
  if (!claim.held()) {
    if (claim.conflict()->name == old_name) return fail(core::claimed_name_text(old_name, claim.conflict()->work));
    return fail("Un serveur \"" + new_name + "\" existe déjà.");
  }
  switch (process::held_state(old_name)) {
    case process::HeldState::free:
      break;
    case process::HeldState::running:
      return fail("Arrête d'abord le serveur avant de le renommer.");
    case process::HeldState::stopping:
      return fail(process::stop_under_way_text(old_name));
  }

  const Result<fs::path> named = core::server_folder(old_name);
  if (!named) return fail(named.error());
  const fs::path& from = *named;
  // A save of the server under way ends first: none writes under the old name once the
  // folder has moved, and one that comes later finds no server there.
  const core::SaveTurn save(from, false);
  if (!something_at(from)) return fail(core::server_not_found_text(old_name));
  const fs::path to = core::server_dir(new_name);
  if (something_at(to)) return fail("Un serveur \"" + new_name + "\" existe déjà.");

  if (std::error_code ec = core::move_server_folder(from, to)) return fail("Erreur renommage: " + ec.message());
  // Lines kept from an ended run under either name go: a server given one of them later
  // starts with an empty console.
  process::forget_kept_console(old_name);
  process::forget_kept_console(new_name);

  // Best effort: the folder keeps its new name whatever happens to the record.
  (void)core::edit_meta(to, [&](json& record) {
    if (record.is_object()) record["name"] = new_name;
    return true;
  });
  return std::string("ok");
}

}  // namespace zelvin::app
