#include "minecraft/server_settings.h"

#include <cmath>
#include <optional>
#include <system_error>
#include <vector>

#include "core/file_io.h"
#include "core/save_marks.h"
#include "core/server_paths.h"
#include "minecraft/property_refusals.h"
#include "platform/text.h"

namespace zelvin::minecraft {
namespace {

constexpr const char* PROPERTIES_FILE = "server.properties";

// The key of a property line; nothing for a blank, comment or other line.
std::optional<std::string_view> property_key(std::string_view line) {
  const std::string_view rest = platform::trim_unicode(line);
  if (rest.empty() || rest.front() == '#') return std::nullopt;
  const std::size_t equals = rest.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return platform::trim_unicode(rest.substr(0, equals));
}

std::string rendered(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  // A number written "-0" is read as the signed zero, whose JSON form would be "-0.0".
  if (value.is_number_float() && value.get<double>() == 0 && std::signbit(value.get<double>())) return "-0";
  return core::render_compact(value);
}

struct PropertiesFile {
  std::string text;
  std::optional<std::string> error;  // the read failed for another reason than absence
  bool missing = false;
};

PropertiesFile read_properties(const std::string& name) {
  core::FileText file = core::read_file_text(core::server_dir(name) / PROPERTIES_FILE);
  if (file.outcome == core::FileText::Outcome::Missing) return {"", file.error, true};
  if (file.outcome != core::FileText::Outcome::Read) return {"", file.error, false};
  if (!platform::is_valid_utf8(file.text)) return {"", "le fichier n'est pas du texte UTF-8", false};
  return {std::move(file.text), std::nullopt, false};
}

}  // namespace

json parse_properties(std::string_view text) {
  json out = json::object();
  for (std::string_view line : platform::split_lines(text)) {
    const std::string_view trimmed = platform::trim_unicode(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) continue;
    out[std::string(platform::trim_unicode(trimmed.substr(0, equals)))] =
        std::string(platform::trim_unicode(trimmed.substr(equals + 1)));
  }
  return out;
}

std::string apply_settings(std::string_view text, const json& settings) {
  std::vector<std::string> lines;
  for (std::string_view line : platform::split_lines(text)) lines.emplace_back(line);
  for (const auto& [key, value] : settings.items()) {
    std::string line = key + "=" + rendered(value);
    bool replaced = false;
    for (std::string& existing : lines) {
      if (property_key(existing) == std::optional<std::string_view>(key)) {
        existing = std::move(line);
        replaced = true;
        break;
      }
    }
    if (!replaced) lines.push_back(std::move(line));
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += lines[i];
  }
  return out;
}

Result<json> get_server_settings(const std::string& name) {
  if (Result<std::filesystem::path> folder = core::server_folder(name); !folder) return fail(folder.error());
  PropertiesFile file = read_properties(name);
  if (file.error) return fail("Erreur lecture server.properties: " + *file.error);
  return parse_properties(file.text);
}

Result<std::string> update_server_settings(const std::string& name, const json& settings) {
  const Result<std::filesystem::path> folder = core::server_folder(name);
  if (!folder) return fail(folder.error());
  // In turn with the server's other saves, its deletion and its rename: the file is read
  // and written back in the folder as it stands, never in one that has moved meanwhile. A
  // server that went while the save waited is not found.
  std::error_code ec;
  const bool was_there = std::filesystem::is_directory(*folder, ec);
  const core::SaveTurn turn(*folder, false);
  if (was_there && !std::filesystem::is_directory(*folder, ec)) return fail(core::server_not_found_text(name));
  PropertiesFile file = read_properties(name);
  // An unreadable file is not replaced by the given keys alone.
  if (file.error && !file.missing) return fail("Erreur lecture server.properties: " + *file.error);
  if (!settings.is_object()) return fail("Paramètres invalides.");
  if (Result<void> checked = check_property_settings(settings); !checked) return fail(checked.error());
  auto written = core::write_file_text(core::server_dir(name) / PROPERTIES_FILE, apply_settings(file.text, settings));
  if (!written) return fail("Erreur écriture server.properties: " + written.error());
  return std::string("ok");
}

}  // namespace zelvin::minecraft
