#include "minecraft/start_script.h"

#include <system_error>

#include "core/batch_text.h"
#include "core/record_fields.h"
#include "minecraft/jvm_options.h"

namespace zelvin::minecraft {

Result<std::string> minecraft_start_bat(const json& meta, const std::string& java_path, std::uint32_t ram_gb) {
  const std::string name = core::text_or(meta, "name", "Serveur");
  Result<std::string> quoted_java = core::batch_quoted(java_path);
  if (!quoted_java) return fail(quoted_java.error());
  std::string java_line = *quoted_java;
  for (const std::string& option : memory_options(ram_gb)) java_line += " " + option;
  for (const std::string& option : jvm_flags(core::text_or(meta, "server_type", core::DEFAULT_SERVER_TYPE))) {
    java_line += " " + option;
  }
  java_line += " -jar server.jar nogui";

  return "@echo off\r\n"
         "title " + core::batch_bare(name) + " - Zelvin\r\n" +
         java_line + "\r\n"
         "echo.\r\n"
         "echo [Zelvin] Le serveur s'est arrete.\r\n"
         "pause\r\n";
}

std::string forge_start_bat(const std::string& name) {
  return "@echo off\r\n"
         "title " + core::batch_bare(name) + " - Zelvin (Forge)\r\n"
         "call run.bat\r\n"
         "pause\r\n";
}

Result<std::string> folder_start_bat(const std::filesystem::path& folder, const json& meta,
                                     const std::string& java_path, std::uint32_t ram_gb) {
  std::error_code ec;
  const bool through_run_bat = std::filesystem::exists(folder / "run.bat", ec) &&
                               !std::filesystem::exists(folder / "server.jar", ec);
  if (through_run_bat) return forge_start_bat(core::text_or(meta, "name", "Serveur"));
  return minecraft_start_bat(meta, java_path, ram_gb);
}

}  // namespace zelvin::minecraft
