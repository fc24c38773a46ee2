// Binds each command name to its owner: the arguments it reads, in order, and the function
// that answers it.
#include "app/command_table.h"

#include <array>
#include <vector>

#include "app/command_binding.h"
#include "app/registry_commands.h"
#include "core/install_progress.h"
#include "drive/nextcloud_status.h"
#include "minecraft/java_runtime.h"
#include "minecraft/mods_folder.h"
#include "minecraft/server_settings.h"
#include "minecraft/version_lists.h"
#include "process/server_control.h"
#include "steam/settings_commands.h"
#include "tunnel/agent_setup.h"
#include "tunnel/playit_status.h"
#include "tunnel/tunnel_address.h"

namespace zelvin::app {
namespace {

using Args = const CommandArgs&;

const std::vector<CommandEntry>& command_table() {
  static const std::vector<CommandEntry> table = {
      {"list_servers", [](Args) { return to_answer(list_servers()); }},
      {"create_server", [](Args a) { return run_with_args(create_server, a.value("config")); }},
      {"rename_server", [](Args a) { return run_with_args(rename_server, a.text("oldName"), a.text("newName")); }},
      {"delete_server", [](Args a) { return run_with_args(delete_server, a.text("name")); }},
      {"update_server_meta", [](Args a) { return run_with_args(update_server_meta, a.text("name"), a.value("updates")); }},
      {"get_install_progress", [](Args a) { return run_with_args(core::get_install_progress, a.text("name")); }},
      {"start_server", [](Args a) { return run_with_args(process::start_server, a.text("name"), a.optional_bool("showCmd")); }},
      {"stop_server", [](Args a) { return run_with_args(process::stop_server, a.text("name")); }},
      {"get_server_logs", [](Args a) { return run_with_args(process::get_server_logs, a.text("name")); }},
      {"send_console_command",
       [](Args a) { return run_with_args(process::send_console_command, a.text("name"), a.text("command")); }},
      {"get_minecraft_versions", [](Args) { return to_answer(minecraft::get_minecraft_versions()); }},
      {"get_paper_versions", [](Args) { return to_answer(minecraft::get_paper_versions()); }},
      {"get_fabric_versions", [](Args) { return to_answer(minecraft::get_fabric_versions()); }},
      {"get_forge_versions", [](Args) { return to_answer(minecraft::get_forge_versions()); }},
      {"get_server_settings", [](Args a) { return run_with_args(minecraft::get_server_settings, a.text("name")); }},
      {"update_server_settings",
       [](Args a) { return run_with_args(minecraft::update_server_settings, a.text("name"), a.value("settings")); }},
      {"open_mods_folder", [](Args a) { return run_with_args(minecraft::open_mods_folder, a.text("name")); }},
      {"get_java_status", [](Args a) { return run_with_args(minecraft::get_java_status, a.text("mcVersion")); }},
      {"get_ark_settings", [](Args a) { return run_with_args(steam::get_ark_settings, a.text("name")); }},
      {"update_ark_settings",
       [](Args a) { return run_with_args(steam::update_ark_settings, a.text("name"), a.value("config")); }},
      {"get_palworld_settings", [](Args a) { return run_with_args(steam::get_palworld_settings, a.text("name")); }},
      {"update_palworld_settings",
       [](Args a) { return run_with_args(steam::update_palworld_settings, a.text("name"), a.value("config")); }},
      {"get_nextcloud_status", [](Args a) { return run_with_args(drive::get_nextcloud_status, a.text("name")); }},
      {"setup_playit", [](Args a) { return run_with_args(tunnel::setup_playit, a.optional_bool("showCmd")); }},
      {"get_playit_status", [](Args) { return to_answer(tunnel::get_playit_status()); }},
      {"get_playit_tunnel_address", [](Args) { return to_answer(json(tunnel::get_playit_tunnel_address())); }},
  };
  return table;
}

constexpr std::size_t MIN_NAME = 11;
constexpr std::size_t MAX_NAME = 25;

// The table's entries grouped by name length, built once.
const std::array<std::vector<const CommandEntry*>, MAX_NAME + 1>& by_length() {
  static const auto index = [] {
    std::array<std::vector<const CommandEntry*>, MAX_NAME + 1> groups;
    for (const CommandEntry& entry : command_table()) groups[entry.name.size()].push_back(&entry);
    return groups;
  }();
  return index;
}

}  // namespace

const CommandEntry* find_command(std::string_view name) {
  if (name.size() < MIN_NAME || name.size() > MAX_NAME) return nullptr;
  for (const CommandEntry* entry : by_length()[name.size()]) {
    if (entry->name == name) return entry;
  }
  return nullptr;
}

}  // namespace zelvin::app
