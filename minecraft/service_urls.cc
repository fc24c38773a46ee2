#include "minecraft/service_urls.h"

#include "core/environment.h"

namespace zelvin::minecraft {
namespace {
const core::ServiceBases& bases() { return core::environment().services; }
}  // namespace

std::string minecraft_manifest_url() { return bases().mojang_meta + "/mc/game/version_manifest_v2.json"; }
std::string paper_project_url() { return bases().paper + "/v3/projects/paper"; }
std::string fabric_game_versions_url() { return bases().fabric_meta + "/v2/versions/game"; }
std::string fabric_loader_url() { return bases().fabric_meta + "/v2/versions/loader"; }
std::string fabric_installer_url() { return bases().fabric_meta + "/v2/versions/installer"; }
std::string forge_promotions_url() {
  return bases().forge_files + "/net/minecraftforge/forge/promotions_slim.json";
}
std::string forge_maven_url() { return bases().forge_maven + "/net/minecraftforge/forge"; }

std::string jdk_assets_url(std::uint32_t major) {
  return bases().adoptium + "/v3/assets/latest/" + std::to_string(major) +
         "/hotspot?architecture=x64&image_type=jdk&os=windows&vendor=eclipse";
}

}  // namespace zelvin::minecraft
