#pragma once
// The public services' addresses: the hosts come from the environment in force, the
// paths are fixed here.

#include <cstdint>
#include <string>

namespace zelvin::minecraft {

std::string minecraft_manifest_url();    // .../mc/game/version_manifest_v2.json
std::string paper_project_url();         // .../v3/projects/paper
std::string fabric_game_versions_url();  // .../v2/versions/game
std::string fabric_loader_url();         // .../v2/versions/loader
std::string fabric_installer_url();      // .../v2/versions/installer
std::string forge_promotions_url();      // .../net/minecraftforge/forge/promotions_slim.json
std::string forge_maven_url();           // .../net/minecraftforge/forge
// The JDK vendor's record of its latest Windows x64 JDK package of a major.
std::string jdk_assets_url(std::uint32_t major);

// The JDK vendor's site, named in the messages that ask for a manual install.
inline constexpr const char* JDK_VENDOR_SITE = "https://adoptium.net";

// Paper's service asks every client to name itself and give a contact. The project has no
// public contact address yet; the reserved .invalid domain keeps the slot without pointing
// at somebody else's site.
inline constexpr const char* PAPER_USER_AGENT = "Zelvin/1.0 (contact@zelvin.invalid)";

}  // namespace zelvin::minecraft
