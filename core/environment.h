#pragma once
// Everything that differs between the product and a test run, in one value: the root
// folder, the public services' addresses, the CA bundle, loopback ports and long waits.
// The product uses product_environment() as it is; nothing the user can set changes it.
// Tests and the test host install their own with set_environment() before any command runs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zelvin::core {

using Millis = std::chrono::milliseconds;

struct ServiceBases {
  // Scheme and host (and port) of each public service, without a trailing solidus; the
  // paths are fixed by the code that calls them.
  std::string mojang_meta = "https://piston-meta.mojang.com";
  std::string paper = "https://fill.papermc.io";
  std::string fabric_meta = "https://meta.fabricmc.net";
  std::string forge_files = "https://files.minecraftforge.net";
  std::string forge_maven = "https://maven.minecraftforge.net";
  std::string adoptium = "https://api.adoptium.net";
  std::string steamcmd = "https://steamcdn-a.akamaihd.net";
  std::string vcredist = "https://aka.ms";
  std::string directx = "https://download.microsoft.com";
  std::string docker_download = "https://www.docker.com";
  std::string playit_release = "https://github.com";
  std::string playit_api = "https://api.playit.gg";
};

struct Waits {
  Millis stop_grace{3000};             // after "stop", before the tree is ended
  Millis minecraft_stop_grace{30000};  // Minecraft saves its world on "stop"
  Millis delete_pause{500};            // between the stop and the removal of a deletion
  Millis console_write_limit{5000};    // a console write that can't finish by then fails
};

struct Ports {
  std::uint16_t playit_local_api = 5432;
  std::uint16_t drive_web = 8080;
};

struct Environment {
  std::filesystem::path root;        // ROOT_DIR
  ServiceBases services;
  std::filesystem::path ca_bundle;   // empty: the system's certificate store
  Ports ports;
  Waits waits;

  // Points every public service at one base (paths unchanged).
  void use_services_base(const std::string& base);
};

// The product's values: root C:\Zelvin on Windows, the folder Zelvin in the user's home
// elsewhere; the real services; the real waits.
Environment product_environment();

// The environment in force. Until set_environment() is called it is product_environment().
const Environment& environment();
void set_environment(Environment env);

}  // namespace zelvin::core
