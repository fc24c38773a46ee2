#include "drive/docker_exe.h"

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/environment.h"
#include "core/server_paths.h"
#include "drive/limited_run.h"
#include "platform/text.h"
#include "platform/utf8_path.h"

namespace zelvin::drive {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> where_docker_lines() {
  ProgramAnswer where = run_limited({"where", {"docker"}, {}, {}, core::environment().docker.query_limit});
  std::vector<std::string> lines;
  for (std::string_view line : platform::split_lines(where.output)) {
    line = platform::trim_unicode(line);
    if (!line.empty()) lines.emplace_back(line);
  }
  return lines;
}

bool usable(const std::string& candidate) {
  if (!candidate.ends_with("docker.exe")) return false;
  std::error_code ec;
  return fs::exists(platform::utf8_path(candidate), ec);
}

}  // namespace

std::optional<fs::path> find_docker_exe() {
  std::vector<std::string> candidates;
  const fs::path& own_copy = core::environment().docker.docker_cli;
  if (!own_copy.empty()) candidates.push_back(core::path_text(own_copy));
  for (std::string& line : where_docker_lines()) candidates.push_back(std::move(line));

  for (const std::string& candidate : candidates) {
    if (usable(candidate)) return platform::utf8_path(candidate);
  }
  return std::nullopt;
}

}  // namespace zelvin::drive
