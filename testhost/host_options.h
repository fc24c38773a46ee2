#pragma once
// The test host's command line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cut_points.h"
#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::testhost {

struct HostOptions {
  std::filesystem::path root;
  std::uint16_t port = 0;  // 0: any free port
  std::optional<std::string> services_base;
  std::optional<std::filesystem::path> ca_bundle;
  std::optional<std::filesystem::path> system_folder;  // where the DirectX libraries are looked for
  std::optional<std::uint16_t> playit_local_port;  // the tunnel agent's local interface
  std::optional<unsigned> stop_grace_seconds;       // --stop-grace S: every server's stop grace
  bool serve_page = false;  // --page: also serve the page files (testhost/page_routes.h)
  // The drive's stand-ins: --docker-desktop FILE is Docker Desktop's program, and
  // --short-drive-waits makes the engine checks few, the pauses short and every time limit
  // of the drive's programs 10 s (the engine wait's budget too).
  std::optional<std::filesystem::path> docker_desktop;
  bool short_drive_waits = false;
  // --creating NAME (again for more): NAME counts as a creation under way in this host, as
  // while create_server installs, so a test can write an install's records by hand.
  std::vector<std::string> creating;

  // --cut-at STEP N: the process ends, as a kill would end it, the N-th time it reaches STEP
  // (core/cut_points.h), with the exit code CUT_EXIT_CODE.
  std::optional<std::pair<core::CutPoint, unsigned>> cut;

  // --invoke NAME ARGS_JSON: one call, then exit.
  std::optional<std::string> invoke_name;
  json invoke_args;
};

// The options, or a text saying what is wrong with the command line.
Result<HostOptions> parse_host_options(int argc, char** argv);

extern const char* const USAGE;

}  // namespace zelvin::testhost
