#include "core/server_paths.h"

#include "core/environment.h"
#include "platform/utf8_path.h"

namespace zelvin::core {

std::filesystem::path root_dir() { return environment().root; }

std::filesystem::path servers_dir() { return root_dir() / "servers"; }

bool is_plain_folder_name(std::string_view name) {
  bool only_dots_and_spaces = true;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F) return false;
    if (c != '.' && c != ' ') only_dots_and_spaces = false;
  }
  return !name.empty() && !only_dots_and_spaces;
}

std::filesystem::path server_dir(std::string_view name) {
  return servers_dir() / platform::utf8_path(name);
}

std::string server_not_found_text(std::string_view name) {
  return "Serveur \"" + std::string(name) + "\" introuvable.";
}

Result<std::filesystem::path> server_folder(std::string_view name) {
  if (!is_plain_folder_name(name)) return fail(server_not_found_text(name));
  return server_dir(name);
}

std::string path_text(const std::filesystem::path& path) { return platform::path_utf8(path); }

}  // namespace zelvin::core
