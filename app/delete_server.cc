#include <filesystem>
#include <system_error>
#include <thread>

#include "app/registry_commands.h"
#include "core/environment.h"
#include "core/server_paths.h"
#include "process/server_control.h"

namespace zelvin::app {
namespace fs = std::filesystem;

Result<std::string> delete_server(const std::string& name) {
  const Result<fs::path> named = core::server_folder(name);
  if (!named) return fail(named.error());

  // Whatever the stop answers, the deletion goes on.
  (void)process::stop_server(name);
  std::this_thread::sleep_for(core::environment().waits.delete_pause);

  const fs::path& folder = *named;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec))) return fail(core::server_not_found_text(name));
  fs::remove_all(folder, ec);
  if (ec) return fail("Erreur suppression: " + ec.message());
  return "Serveur \"" + name + "\" supprimé.";
}

}  // namespace zelvin::app
