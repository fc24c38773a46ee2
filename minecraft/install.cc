/*
 * Fills an existing folder with a server's settings, start script and program, as a chain of
 * Results that stops at the first one to fail and passes its French text up. The checks run first,
 * then a Java is secured, then the text files are written, and the server comes last: Forge
 * through its installer, other types as a jar link that a resolver finds and fetch_server_jar
 * downloads. start.bat holds the Java path, so it has to wait for ensure_java. Files written
 * before a failure stay in the folder.
 */
#include "minecraft/install.h"

#include <system_error>

#include "core/batch_text.h"
#include "core/file_io.h"
#include "core/http.h"
#include "core/record_fields.h"
#include "minecraft/jar_sources.h"
#include "minecraft/java_runtime.h"
#include "minecraft/property_refusals.h"
#include "minecraft/server_properties.h"
#include "minecraft/start_script.h"

namespace zelvin::minecraft {

namespace fs = std::filesystem;

namespace {

// The extension picks the writer: a .bat goes through the batch writer, other files are written as
// plain text. `label` serves the error text alone.
Result<void> write_file(const fs::path& file, const std::string& text, const std::string& label) {
  auto written = file.extension() == ".bat" ? core::write_batch_file(file, text) : core::write_file_text(file, text);
  if (!written) return fail("Erreur " + label + ": " + written.error());
  return {};
}

// The jar is fetched beside server.jar and takes its place only once its checksum holds,
// so a bad download leaves nothing behind and an existing server.jar untouched.
Result<void> fetch_server_jar(const JarSource& source, const fs::path& folder) {
  // Same folder as the target, so the rename below never has to cross from one volume to another.
  const fs::path partial = folder / "server.jar.part";
  if (auto got = core::download_file(source.url, partial, source.headers); !got) return fail(got.error());
  std::error_code ec;
  // A source without a check, as Fabric's, goes straight to the rename.
  if (source.check && !file_matches(partial, source.check->kind, source.check->hex)) {
    fs::remove(partial, ec);
    const char* kind = source.check->kind == Digest::Sha1 ? "SHA-1" : "SHA-256";
    return fail(std::string("server.jar téléchargé invalide: la somme ") + kind + " ne correspond pas.");
  }
  fs::rename(partial, folder / "server.jar", ec);
  if (ec) {
    fs::remove(partial, ec);
    return fail("Erreur création fichier: " + ec.message());
  }
  return {};
}

// Plain substring test where case counts: "Paper 1.20" holds "Paper", "paper" does not.
bool has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// start.bat must hold the Java path as it is; the rest of it only shows the name, which
// never stops it being written.
Result<void> check_start_bat(const json& config, const std::string& java, std::uint32_t ram) {
  // Builds the script only to inspect it; nothing is written here.
  Result<std::string> text = minecraft_start_bat(config, java, ram);
  if (!text) return fail(text.error());
  if (auto character = core::batch_unreadable_character(*text)) {
    return fail(core::batch_unreadable_text("Le chemin de Java « " + java + " »", *character));
  }
  return {};
}

}  // namespace

Result<void> install_minecraft(const json& config, const fs::path& folder) {
  const std::string version = core::text_or(config, "version", core::DEFAULT_VERSION);
  const std::string type = core::text_or(config, "server_type", core::DEFAULT_SERVER_TYPE);
  const std::uint32_t ram = core::ram_gb(config);

  if (Result<void> checked = check_creation_properties(config); !checked) return checked;
  // Before any download: the Java path that start.bat will hold.
  if (Result<void> checked = check_start_bat(config, java_path_to_come(version), ram); !checked) return checked;

  // From here on the path in use is the one ensure_java returns. It can differ from the one
  // checked above if a runtime was installed in between, so start.bat is built again from it.
  auto java = ensure_java(version);
  if (!java) return fail(java.error());

  if (auto r = write_file(folder / "server.properties", server_properties_text(config), "server.properties"); !r) return r;
  if (auto r = write_file(folder / "eula.txt", EULA_TEXT, "eula.txt"); !r) return r;
  Result<std::string> start_bat = minecraft_start_bat(config, *java, ram);
  if (!start_bat) return fail(start_bat.error());
  if (auto r = write_file(folder / "start.bat", *start_bat, "start.bat"); !r) return r;

  if (has(type, "Forge")) {
    if (auto r = install_forge(version, folder); !r) return r;
    std::error_code ec;
    // When the installer has left a run.bat, the start.bat written above is replaced by the Forge
    // one; without run.bat the first one stays.
    if (fs::exists(folder / "run.bat", ec)) {
      const std::string name = core::text_or(config, "name", "Serveur");
      if (auto r = write_file(folder / "start.bat", forge_start_bat(name), "start.bat Forge"); !r) return r;
    }
  } else {
    // Tested in this order, with vanilla as the fallback for a type that names neither Paper nor
    // Fabric.
    auto source = has(type, "Paper")    ? resolve_paper_jar(version)
                  : has(type, "Fabric") ? resolve_fabric_jar(version)
                                        : resolve_vanilla_jar(version);
    if (!source) return fail(source.error());
    if (auto r = fetch_server_jar(*source, folder); !r) return r;
  }

  const char* addons = has(type, "Forge") || has(type, "Fabric")  ? "mods"
                       : has(type, "Paper") || has(type, "Spigot") ? "plugins"
                                                                   : nullptr;
  if (addons) {
    std::error_code ec;
    // The error code is not looked at: failing to create this folder does not fail the install.
    fs::create_directories(folder / addons, ec);
  }
  return {};
}

}  // namespace zelvin::minecraft
