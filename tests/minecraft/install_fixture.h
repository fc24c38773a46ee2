#pragma once
// The install tests' machine: a Java 21 found through JAVA_HOME, and the stand-in services'
// answers for Paper builds and Forge installers.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/server_paths.h"
#include "tests/minecraft/minecraft_fixture.h"
#include "tests/support/scoped_env.h"

namespace zelvin::minecraft {

class Install : public mctest::MinecraftTest {
 protected:
  Install() {
    java_ = machine_.path() / "jdk-21" / "bin" / "java.exe";
    mctest::write_java_stand_in(java_, 21);
    testkit::set_env_var("JAVA_HOME", core::path_text(machine_.path() / "jdk-21"));
  }

  json paper_build(int id, const std::string& channel, const std::string& jar) {
    const std::string path = "/v1/objects/paper-" + std::to_string(id) + ".jar";
    services_.set(path, {200, jar, "application/java-archive"});
    return {{"id", id},
            {"time", "2025-01-01T00:00:00Z"},
            {"channel", channel},
            {"commits", json::array()},
            {"downloads",
             {{"server:default",
               {{"name", "paper-" + std::to_string(id) + ".jar"},
                {"checksums", {{"sha256", mctest::sha256_hex(jar)}}},
                {"size", jar.size()},
                {"url", services_.url(path)}}}}}};
  }

  void serve_forge(const std::string& version, const json& promos) {
    services_.set_json("/net/minecraftforge/forge/promotions_slim.json",
                       {{"homepage", "https://files.minecraftforge.net/"}, {"promos", promos}});
    const std::string installer = mctest::stand_in_forge_installer_jar();
    for (const auto& [key, forge] : promos.items()) {
      const std::string full = version + "-" + forge.get<std::string>();
      services_.set("/net/minecraftforge/forge/" + full + "/forge-" + full + "-installer.jar",
                    {200, installer, "application/java-archive"});
    }
  }

  std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

  std::filesystem::path java_;
};

}  // namespace zelvin::minecraft
