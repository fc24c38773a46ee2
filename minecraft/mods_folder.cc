#include "minecraft/mods_folder.h"

#include <system_error>
#include <variant>

#include "core/server_meta.h"
#include "core/server_paths.h"
#include "core/record_fields.h"
#include "platform/system.h"

namespace zelvin::minecraft {

namespace fs = std::filesystem;

fs::path addon_folder(const std::string& server_type) {
  auto has = [&](const char* word) { return server_type.find(word) != std::string::npos; };
  if (has("Paper") || has("Spigot")) return "plugins";
  if (has("Forge") || has("Fabric")) return "mods";
  return fs::path("world") / "datapacks";
}

Result<std::string> open_mods_folder(const std::string& name) {
  const Result<fs::path> named = core::server_folder(name);
  if (!named) return fail(named.error());
  const fs::path& server = *named;
  // Nothing is made for a name without a server folder: it would look like a server.
  std::error_code missing;
  if (!fs::is_directory(server, missing)) return fail(core::server_not_found_text(name));

  std::string type = core::DEFAULT_SERVER_TYPE;
  core::MetaRead meta = core::read_meta(server);
  if (const json* record = std::get_if<json>(&meta)) type = core::text_or(*record, "server_type", core::DEFAULT_SERVER_TYPE);

  fs::path folder = server / addon_folder(type);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("Erreur création dossier: " + ec.message());

  if (fs::path canonical = fs::canonical(folder, ec); !ec) folder = canonical;
  std::string text = core::path_text(folder);
#ifdef _WIN32
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  if (text.starts_with("\\\\?\\")) text.erase(0, 4);
#endif

  auto opened = platform::open_with_default_handler(text);
  if (!opened) return fail("Erreur ouverture explorateur: " + opened.error());
  return text;
}

}  // namespace zelvin::minecraft
