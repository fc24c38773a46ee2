#include <system_error>
#include <utility>

#include "core/server_paths.h"

#include "core/http.h"
#include "core/install_children.h"
#include "minecraft/install.h"
#include "minecraft/java_runtime.h"
#include "minecraft/service_urls.h"
#include "minecraft/url_text.h"
#include "platform/process.h"

namespace zelvin::minecraft {

namespace fs = std::filesystem;

namespace {

const std::string* promoted(const json& promotions, const std::string& key) {
  if (!promotions.is_object() || !promotions.contains("promos") || !promotions["promos"].is_object()) return nullptr;
  const json& promos = promotions["promos"];
  auto it = promos.find(key);
  return it != promos.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// The installer is only needed while it runs: it goes however the install ends, a failed
// one included (its logs stay there to say why).
class InstallerRemoval {
 public:
  explicit InstallerRemoval(fs::path installer) : installer_(std::move(installer)) {}
  InstallerRemoval(const InstallerRemoval&) = delete;
  InstallerRemoval& operator=(const InstallerRemoval&) = delete;
  ~InstallerRemoval() {
    std::error_code ec;
    fs::remove(installer_, ec);
  }

 private:
  fs::path installer_;
};

}  // namespace

Result<void> install_forge(const std::string& version, const fs::path& folder) {
  const InstallerRemoval removal(folder / "forge-installer.jar");
  auto client = core::http_client();
  if (!client) return fail(client.error());
  auto reply = client->get_json(forge_promotions_url());
  if (!reply) return fail("Erreur API Forge: " + reply.error());
  if (!reply->value) return fail("Erreur parsing Forge: " + reply->parse_error);
  const std::string* forge = promoted(*reply->value, version + "-recommended");
  if (!forge) forge = promoted(*reply->value, version + "-latest");
  if (!forge) return fail("Aucun build Forge disponible pour Minecraft " + version + ".");
  const std::string full = version + "-" + *forge;

  const std::string installer_url =
      forge_maven_url() + "/" + url_segment(full) + "/" + url_segment("forge-" + full + "-installer.jar");
  if (auto got = core::download_file(installer_url, folder / "forge-installer.jar"); !got) return fail(got.error());

  auto java = ensure_java(version);
  if (!java) return fail(java.error());

  platform::ProcessRequest request;
  request.program = *java;
  request.args = {"-jar", "forge-installer.jar", "--installServer"};
  request.working_dir = folder;
  request.stdin_mode = platform::Stream::Inherit;
  request.stdout_mode = platform::Stream::Inherit;
  request.stderr_mode = platform::Stream::Inherit;
  core::for_install(request);
  auto run = platform::run_to_completion(request);
  if (!run) return fail("Erreur exécution installeur Forge: " + run.error());
  if (!run->status.success()) {
    return fail("L'installeur Forge a échoué (code " + std::to_string(run->status.code) + ").");
  }

  std::error_code ec;
  for (const char* leftover : {"forge-installer.jar.log", "installer.log"}) {
    fs::remove(folder / leftover, ec);
  }

  // Older Forge builds leave their server jar in the folder: it becomes server.jar.
  const std::string prefix = "forge-" + full;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string file = core::path_text(it->path().filename());
    if (!file.starts_with(prefix) || !file.ends_with(".jar") || file == "forge-installer.jar") continue;
    if (!fs::exists(folder / "server.jar", ec)) fs::rename(it->path(), folder / "server.jar", ec);
    break;
  }
  return {};
}

}  // namespace zelvin::minecraft
