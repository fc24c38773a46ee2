#include <filesystem>
#include <string>

#include "app/json_numbers.h"
#include "app/registry_commands.h"
#include "core/file_io.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "minecraft/java_runtime.h"
#include "minecraft/start_script.h"
#include "steam/ark_start_script.h"

namespace zelvin::app {
namespace fs = std::filesystem;

namespace {

bool is_protected(const std::string& key) {
  return key == "name" || key == "game" || key == "status" || key == "created_at";
}

std::string text_or(const json& record, const char* key, const char* fallback) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::uint32_t ram_for_script(const json& record) {
  auto it = record.find("ram");
  if (it == record.end()) return 4;
  auto ram = whole_number(*it);
  return ram ? static_cast<std::uint32_t>(*ram) : 4;
}

json member_or_null(const json& record, const char* key) {
  auto it = record.find(key);
  return it == record.end() ? json(nullptr) : *it;
}

// Brings start.bat in line with the merged record. Its write is best effort.
Result<void> rebuild_start_script(const fs::path& folder, const json& record) {
  const std::string game = text_or(record, "game", "minecraft");
  std::string script;
  if (game == "ark") {
    script = steam::ark_start_bat(record, steam::find_ark_server_exe(folder), false);
  } else if (game == "minecraft") {
    Result<std::string> java = minecraft::ensure_java(text_or(record, "version", "1.21.4"));
    if (!java) return fail(java.error());
    const json identity = {{"name", member_or_null(record, "name")},
                           {"server_type", member_or_null(record, "server_type")}};
    script = minecraft::minecraft_start_bat(identity, *java, ram_for_script(record));
  }
  // An empty text means that this game's script can't be built in this build.
  if (!script.empty()) (void)core::write_file_text(folder / "start.bat", script);
  return {};
}

}  // namespace

Result<std::string> update_server_meta(const std::string& name, const json& updates) {
  const std::string missing = "Serveur \"" + name + "\" introuvable.";
  if (!core::is_plain_folder_name(name)) return fail(missing);
  const fs::path folder = core::server_dir(name);

  enum class Refusal { None, BadUpdates, BadRecord } refusal = Refusal::None;
  bool has_ram = false;
  auto edited = core::edit_meta(folder, [&](json& record) {
    if (!updates.is_object()) {
      refusal = Refusal::BadUpdates;
      return false;
    }
    if (!record.is_object()) {
      refusal = Refusal::BadRecord;
      return false;
    }
    for (const auto& [key, value] : updates.items()) {
      if (key == "ram") has_ram = true;
      if (!is_protected(key)) record[key] = value;
    }
    return true;
  });

  switch (edited.status) {
    case core::MetaEditStatus::ReadFailed:
      if (edited.read_failure.problem == core::MetaProblem::Invalid) {
        return fail("Erreur lecture meta: " + edited.read_failure.detail);
      }
      return fail(missing);
    case core::MetaEditStatus::WriteFailed:
      return fail("Erreur écriture meta: " + edited.write_error);
    case core::MetaEditStatus::Unchanged:
      if (refusal == Refusal::BadUpdates) return fail("Mise à jour invalide.");
      if (refusal == Refusal::BadRecord) return fail("Meta invalide.");
      break;
    case core::MetaEditStatus::Written:
      break;
  }

  if (has_ram) {
    Result<void> rebuilt = rebuild_start_script(folder, edited.record);
    if (!rebuilt) return fail(rebuilt.error());
  }
  return std::string("ok");
}

}  // namespace zelvin::app
