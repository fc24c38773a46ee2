#include "drive/docker_exe.h"

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/process.h"
#include "platform/text.h"

namespace zelvin::drive {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> where_docker_lines() {
  platform::ProcessRequest request;
  request.program = "where";
  request.args = {"docker"};
  auto run = platform::run_to_completion(request);
  if (!run) return {};

  const std::string text = platform::decode_utf8_lossy(run->stdout_text);
  std::vector<std::string> lines;
  for (std::string_view line : platform::split_lines(text)) {
    line = platform::trim_unicode(line);
    if (!line.empty()) lines.emplace_back(line);
  }
  return lines;
}

bool usable(const std::string& candidate) {
  constexpr std::string_view suffix = "docker.exe";
  if (candidate.size() < suffix.size() || candidate.compare(candidate.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  std::error_code ec;
  return fs::exists(fs::path(candidate), ec);
}

}  // namespace

std::optional<fs::path> find_docker_exe() {
  std::vector<std::string> candidates;
#ifdef _WIN32
  candidates.emplace_back("C:\\Program Files\\Docker\\Docker\\resources\\bin\\docker.exe");
#endif
  for (std::string& line : where_docker_lines()) candidates.push_back(std::move(line));

  for (const std::string& candidate : candidates) {
    if (usable(candidate)) return fs::path(candidate);
  }
  return std::nullopt;
}

}  // namespace zelvin::drive
