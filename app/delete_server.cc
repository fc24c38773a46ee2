#include <filesystem>
#include <system_error>
#include <thread>

#include "app/registry_commands.h"
#include "core/environment.h"
#include "core/name_claims.h"
#include "core/save_marks.h"
#include "core/server_folder_moves.h"
#include "core/server_paths.h"
#include "process/running_servers.h"
#include "process/server_control.h"

namespace zelvin::app {
namespace fs = std::filesystem;

Result<std::string> delete_server(const std::string& name) {
  const Result<fs::path> named = core::server_folder(name);
  if (!named) return fail(named.error());

  // Held from the stop to the end: a start in between would run on in a folder that goes,
  // and a creation still installing would write into it.
  const core::NameClaim claim({name}, core::NameWork::deletion);
  if (!claim.held()) return fail(core::claimed_name_text(name, claim.conflict()->work));

  // Whatever the stop answers, the deletion goes on.
  (void)process::stop_server(name);
  process::forget_kept_console(name);
  std::this_thread::sleep_for(core::environment().waits.delete_pause);

  const fs::path& folder = *named;
  // A save of the server under way ends first: none writes in the folder once it has gone,
  // and one that comes later finds no server.
  const core::SaveTurn save(folder, false);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec))) return fail(core::server_not_found_text(name));
  if (Result<void> removed = core::delete_server_folder(folder); !removed) return fail("Erreur suppression: " + removed.error());
  return "Serveur \"" + name + "\" supprimé.";
}

}  // namespace zelvin::app
