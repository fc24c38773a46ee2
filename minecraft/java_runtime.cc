/*
 * Answers which java.exe to use for a Minecraft version, and installs one when detection finds
 * none. The version is first turned into a required major, then find_java searches the machine;
 * only ensure_java goes on to download, under a lock for that major. download_jdk picks a package,
 * verifies the archive, unpacks it into a temporary folder and moves the JDK to its final place
 * once a java.exe in it has reported a sufficient major. That place lies in a folder detection
 * scans, so the next call finds it without a download.
 */
#include "minecraft/java_runtime.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "core/http.h"
#include "core/https_link.h"
#include "core/install_children.h"
#include "core/powershell_text.h"
#include "core/server_paths.h"
#include "minecraft/file_digest.h"
#include "minecraft/java_detection.h"
#include "minecraft/java_version.h"
#include "minecraft/service_urls.h"
#include "platform/process.h"

namespace zelvin::minecraft {

namespace fs = std::filesystem;

namespace {

// One mutex per major, so that installing 17 does not hold up 21. `guard` protects just the map
// and is released on return; the mutex handed out stays valid because entries are never erased.
std::mutex& major_lock(std::uint32_t major) {
  static std::mutex guard;
  static std::map<std::uint32_t, std::unique_ptr<std::mutex>> locks;
  std::lock_guard lock(guard);
  auto& slot = locks[major];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

struct JdkPackage {
  std::string link;
  std::string sha256;
};

// Tests presence before the const operator[], which must not be given an absent key.
bool is_text(const json& object, const char* key) {
  return object.is_object() && object.contains(key) && object[key].is_string();
}

// The Windows x64 JDK packages of the vendor's reply, in its order, with the checksums it
// publishes.
std::vector<JdkPackage> windows_packages(const json& assets) {
  std::vector<JdkPackage> packages;
  if (!assets.is_array()) return packages;
  for (const json& asset : assets) {
    if (!asset.is_object() || !asset.contains("binary")) continue;
    const json& binary = asset["binary"];
    if (!binary.is_object() || !binary.contains("package")) continue;
    // Rejects on a contradiction, not on silence: "os": "linux" fails, while a package with no
    // "os" text at all passes.
    auto field_is = [&](const char* key, const char* want) {
      return !is_text(binary, key) || binary[key] == want;
    };
    if (!field_is("os", "windows") || !field_is("architecture", "x64") || !field_is("image_type", "jdk")) continue;
    const json& package = binary["package"];
    // Without both a link and a checksum the package could not be verified later, so it is left
    // out.
    if (!is_text(package, "link") || !is_text(package, "checksum")) continue;
    packages.push_back(JdkPackage{package["link"], package["checksum"]});
  }
  return packages;
}

// The first package whose link may be followed; a list that names none is refused for its
// first link.
Result<JdkPackage> pick_package(const std::vector<JdkPackage>& packages) {
  // The list must not be empty, since the refusal reads front(); download_jdk checks that
  // beforehand.
  for (const JdkPackage& package : packages) {
    if (core::require_https_link(package.link)) return package;
  }
  return fail(core::require_https_link(packages.front().link).error());
}

std::optional<fs::path> first_folder(const fs::path& parent) {
  std::vector<fs::path> folders;
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) folders.push_back(it->path());
  }
  if (folders.empty()) return std::nullopt;
  // Directory order is unspecified, so the smallest path is taken to make the choice repeatable.
  return *std::min_element(folders.begin(), folders.end());
}

// Where a usable java.exe sits in an unpacked JDK folder, relative to it: its own bin
// folder, else the bin folder of one of its subfolders.
std::optional<fs::path> runtime_inside(const fs::path& folder, std::uint32_t major) {
  // The major may be higher than asked but not lower. Subfolders are tried in sorted order, one
  // level deep, and the answer is relative: "bin/java.exe" or "name/bin/java.exe".
  std::error_code ec;
  auto usable = [&](const fs::path& relative) {
    const fs::path java = folder / relative;
    return fs::is_regular_file(java, ec) && java_major_version(java) >= major;
  };
  const fs::path own = fs::path("bin") / "java.exe";
  if (usable(own)) return own;
  std::vector<fs::path> nested;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) nested.push_back(it->path().filename() / own);
  }
  std::sort(nested.begin(), nested.end());
  for (const fs::path& relative : nested) {
    if (usable(relative)) return relative;
  }
  return std::nullopt;
}

// Uses an error code of its own, so a caller's `ec` survives the call. Failures are ignored, and
// an absent path is not an error.
void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

std::string manual_install_hint() { return std::string(". Installe manuellement depuis ") + JDK_VENDOR_SITE; }

// Shared by the download and by java_path_to_come, so that the path announced and the path created
// agree.
fs::path downloaded_jdk(std::uint32_t major) { return core::root_dir() / "java" / ("jdk-" + std::to_string(major)); }

// The caller must hold major_lock(major): the archive and temporary names depend on the major
// alone, and two runs at once would overwrite each other's files.
Result<std::string> download_jdk(std::uint32_t major) {
  const std::string m = std::to_string(major);
  const fs::path java_root = core::root_dir() / "java";
  const fs::path dir = downloaded_jdk(major);
  const fs::path zip = java_root / ("jdk-" + m + ".zip");
  const fs::path tmp = java_root / ("jdk-" + m + "-tmp");

  std::error_code ec;
  fs::create_directories(java_root, ec);
  if (ec) return fail("Impossible de créer le dossier Java " + m + ": " + ec.message());

  auto client = core::http_client();
  if (!client) return fail(client.error());
  auto reply = client->get_json(jdk_assets_url(major));
  if (!reply) return fail("Erreur API Java " + m + ": " + reply.error());
  if (!reply->value) return fail("Erreur parsing Java " + m + ": " + reply->parse_error);
  const std::vector<JdkPackage> packages = windows_packages(*reply->value);
  if (packages.empty()) return fail("Aucun JDK " + m + " Windows x64 proposé par " + JDK_VENDOR_SITE + ".");
  const Result<JdkPackage> package = pick_package(packages);
  if (!package) return fail(package.error());

  if (auto got = core::download_file(package->link, zip); !got) {
    return fail("Erreur téléchargement Java " + m + ": " + got.error());
  }
  // An unreadable size counts as 0 and is refused like a short file. 999999 bytes are too few,
  // 1000000 go on to the checksum.
  std::uintmax_t size = fs::file_size(zip, ec);
  if (ec) size = 0;
  if (size < JDK_MIN_ARCHIVE_BYTES) {
    remove_quietly(zip);
    return fail("Téléchargement Java " + m + " incomplet (" + std::to_string(size) +
                " octets). Vérifie ta connexion.");
  }
  if (!file_matches(zip, Digest::Sha256, package->sha256)) {
    remove_quietly(zip);
    return fail("Téléchargement Java " + m + " invalide: la somme SHA-256 ne correspond pas. Réessaie plus tard.");
  }

  // Remains of an interrupted run would otherwise mix with the new files, and first_folder could
  // pick the old one.
  remove_quietly(tmp);
  platform::ProcessRequest request;
  request.program = "powershell";
  // -LiteralPath keeps brackets in the path from being read as wildcards, and both paths are
  // quoted because they are pasted into a command text.
  request.args = {"-NoProfile", "-NonInteractive", "-Command",
                  "Expand-Archive -Force -LiteralPath " + core::powershell_quoted(zip) + " -DestinationPath " + core::powershell_quoted(tmp)};
  request.stdin_mode = platform::Stream::Null;
  request.stdout_mode = platform::Stream::Inherit;
  request.stderr_mode = platform::Stream::Inherit;
  core::for_install(request);
  auto run = platform::run_to_completion(request);
  // The archive has served its purpose whether or not the extraction worked.
  remove_quietly(zip);
  if (!run) return fail("Erreur extraction Java: " + run.error());
  if (!run->status.success()) {
    remove_quietly(tmp);
    return fail("Échec extraction Java " + m + manual_install_hint());
  }

  // The archive holds one folder, the JDK; it becomes jdk-<major> only once it is known good.
  // Some archives nest the JDK one folder deeper: that folder becomes jdk-<major>, so that
  // the next start finds it where detection looks instead of downloading it again.
  const std::optional<fs::path> inner = first_folder(tmp);
  const std::optional<fs::path> java = inner ? runtime_inside(*inner, major) : std::nullopt;
  if (java) {
    fs::path jdk = *inner;
    // Going up twice from "bin/java.exe" leaves an empty path, so the JDK is `inner` itself. From
    // "jdk-21/bin/java.exe" it leaves "jdk-21", and inner/jdk-21 is moved instead.
    if (const fs::path nested = java->parent_path().parent_path(); !nested.empty()) jdk /= nested;
    // A rename cannot replace a folder that has content, so an earlier jdk-<major> has to go
    // first.
    remove_quietly(dir);
    fs::rename(jdk, dir, ec);
  }
  // Must follow the rename, because the JDK sat inside this folder until then.
  remove_quietly(tmp);
  if (!java) {
    // A runtime of that major may be on the machine by now, installed some other way.
    if (auto found = find_java(major)) return *found;
    return fail("java.exe introuvable après installation de Java " + m + manual_install_hint() + " puis relance.");
  }
  // `ec` still holds the outcome of the rename, since remove_quietly did not touch it.
  if (ec) return fail("Impossible de créer le dossier Java " + m + ": " + ec.message());
  return core::path_text(dir / "bin" / "java.exe");
}

}  // namespace

Result<std::string> ensure_java(const std::string& mc_version) {
  const std::uint32_t major = required_java_version(mc_version);
  // Searched without the lock first, so calls that need no install never wait for one in progress.
  if (auto found = find_java(major)) return *found;
  std::lock_guard lock(major_lock(major));
  // Another call may have installed it while this one waited.
  if (auto found = find_java(major)) return *found;
  return download_jdk(major);
}

// Takes no lock and creates nothing, so when no runtime is found the path returned may not exist
// yet.
std::string java_path_to_come(const std::string& mc_version) {
  const std::uint32_t major = required_java_version(mc_version);
  if (auto found = find_java(major)) return *found;
  return core::path_text(downloaded_jdk(major) / "bin" / "java.exe");
}

// With no runtime found, `found` is false and `path` an empty text; `required_version` is filled
// in both cases.
json get_java_status(const std::string& mc_version) {
  const std::uint32_t major = required_java_version(mc_version);
  const std::optional<std::string> path = find_java(major);
  return json{{"found", path.has_value()}, {"path", path.value_or("")}, {"required_version", major}};
}

}  // namespace zelvin::minecraft
