#pragma once
// Everything that differs between the product and a test run, in one value: the root
// folder, the public services' addresses, the CA bundle, loopback ports and long waits.
// The product uses product_environment() as it is; nothing the user can set changes it.
// Tests and the test host install their own with set_environment() before any command runs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/single_instance.h"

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
  Millis unasked_stop_pause{3000};     // no "stop" to send (a visible console): before the tree is ended
  Millis delete_pause{500};            // between the stop and the removal of a deletion
  Millis console_write_limit{5000};    // a console write that can't finish by then fails
  // Following a server's log file: looks for a file not yet created, then passes over it.
  int log_tail_create_tries = 60;
  Millis log_tail_create_wait{1000};
  Millis log_tail_missing_wait{500};
  Millis log_tail_pass_wait{800};

  // HTTP: an API request that sets no time-out of its own ends after this, body included.
  Millis http_request_limit{300000};
  // Downloads have no whole-request cap (a large file on a slow line takes long); they fail
  // when no connection is made in time, or when fewer than `download_low_speed_bytes`
  // per second arrive over `download_low_speed_window` (counted in whole seconds, at least 1).
  Millis download_connect_limit{60000};
  std::uint32_t download_low_speed_bytes = 1024;
  Millis download_low_speed_window{60000};

  // SteamCMD game servers: the pause before another SteamCMD attempt; the silence after
  // which a SteamCMD run counts as hung and is ended; the longest a runtime installer
  // (Visual C++, DirectX) may run before the install goes on without it.
  Millis steamcmd_retry_pause{3000};
  Millis steamcmd_silence_limit{20 * 60 * 1000};
  Millis installer_time_limit{30 * 60 * 1000};
  // The tunnel agent: the pause between ending the running agents and starting one, the
  // pause after starting a configured agent, how long a first run waits for its claim
  // link, and the time-outs of the account request and of each local-interface request.
  Millis playit_restart_pause{800};
  Millis playit_start_settle{3000};
  Millis playit_claim_wait{15000};
  Millis playit_account_limit{5000};
  Millis playit_local_limit{500};
};

struct Ports {
  std::uint16_t playit_local_api = 5432;
  std::uint16_t drive_web = 8080;
};

// The drive on Docker Desktop: where a standard install puts its two programs (an empty
// path is not looked at), the engine start's checks, the pause for Nextcloud's first start,
// and the time limits of the programs the drive runs, so that a stuck engine never holds a
// command (the dashboard's polls, an install) for longer.
struct DockerSetup {
  std::filesystem::path docker_cli;      // Docker Desktop's own docker.exe
  std::filesystem::path docker_desktop;  // Docker Desktop.exe
  int engine_checks = 60;
  Millis engine_check_pause{2000};
  // The engine wait's whole budget, by the clock: a check that had to be stopped took its
  // time from it, and the checks end when it is spent.
  Millis engine_wait_limit{engine_checks * engine_check_pause};
  Millis first_start_pause{10000};
  Millis query_limit{20000};           // where, docker info, compose ps, compose logs
  Millis probe_limit{60000};           // systeminfo, wsl, dism
  Millis compose_stop_limit{120000};
  Millis compose_up_limit{3600000};    // a first install downloads both images
};

struct Environment {
  std::filesystem::path root;        // ROOT_DIR
  ServiceBases services;
  std::filesystem::path ca_bundle;   // empty: the system's certificate store
  Ports ports;
  Waits waits;
  DockerSetup docker;
  // SteamCMD game servers: the system folder where DirectX's d3dx libraries are looked
  // for (C:\Windows\System32); empty where there is none, so they are never found.
  std::filesystem::path system_dll_folder;
  // Whether cmd can read this UTF-8 text in a batch file, every character of it having a
  // place in the console's code page. Empty: the system's own answer (on POSIX, always).
  // Tests put a code page of their own here.
  std::function<bool(std::string_view utf8)> batch_text_check;
  // Where the lock that keeps a second Zelvin off the root lies: the system's folders.
  platform::InstanceLockFolders instance_lock_folders;

  // Points every public service at one base (paths unchanged).
  void use_services_base(const std::string& base);
};

// The product's values: root C:\Zelvin on Windows, the folder Zelvin in the user's home
// elsewhere; the real services; the real waits.
Environment product_environment();

// The environment in force. Until set_environment() is called it is product_environment().
// Safe from any thread; a reference once handed out stays valid for the whole run (values
// replaced by set_environment() are kept), so callers may hold it across a command.
const Environment& environment();
// Meant to be called before commands run (tests, the test host).
void set_environment(Environment env);

}  // namespace zelvin::core
