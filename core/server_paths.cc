/*
 * Turns server names into paths under the root's servers folder, and decides which names may be
 * used that way. server_dir joins without checking, so is_plain_folder_name has to come first;
 * server_folder does both and returns the user's error text for a refused name. A path returned
 * says nothing about whether the folder exists.
 */
#include "core/server_paths.h"

#include "core/environment.h"
#include "platform/text.h"
#include "platform/utf8_path.h"

namespace zelvin::core {

std::filesystem::path root_dir() { return environment().root; }

std::filesystem::path servers_dir() { return root_dir() / "servers"; }

namespace {

// Windows opens a device for these whatever follows the first dot, and for blanks before it.
bool is_device_name(std::string_view name) {
  // "nul .txt" is cut to "nul " at the dot, then to "nul" without the blank, and so is a device.
  std::string_view base = name.substr(0, name.find('.'));
  while (base.ends_with(' ')) base.remove_suffix(1);
  for (const char* device : {"con", "prn", "aux", "nul"}) {
    if (platform::equals_ignoring_ascii_case(base, device)) return true;
  }
  // Also keeps substr(3) below within the name.
  if (base.size() < 4) return false;
  const std::string_view port = base.substr(0, 3);
  if (!platform::equals_ignoring_ascii_case(port, "com") && !platform::equals_ignoring_ascii_case(port, "lpt")) {
    return false;
  }
  const std::string_view number = base.substr(3);
  if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
  // Each superscript digit takes two bytes in UTF-8, so it is compared as a string. "com10" also
  // leaves two bytes here, and matches none.
  return number == "\u00B9" || number == "\u00B2" || number == "\u00B3";
}

bool only_dots_and_spaces(std::string_view name) {
  return name.find_first_not_of(". ") == std::string_view::npos;
}

}  // namespace

bool is_windows_folder_name(std::string_view name) {
  for (const char c : name) {
    // As a signed char, the bytes of an accented letter would be negative and pass for control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) return false;
  }
  if (name.empty() || only_dots_and_spaces(name)) return false;
  if (name.ends_with(' ') || name.ends_with('.')) return false;
  return !is_device_name(name);
}

bool is_plain_folder_name(std::string_view name) {
#ifdef _WIN32
  return is_windows_folder_name(name);
#else
  if (name.empty() || only_dots_and_spaces(name)) return false;
  // The length is given because a string_view built from the literal alone would stop before the
  // NUL.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
#endif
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
