#include "core/install_children.h"
#include "minecraft/java_version.h"

#include <string_view>
#include <vector>

#include "core/server_paths.h"
#include "minecraft/decimal.h"
#include "platform/process.h"
#include "platform/text.h"

namespace zelvin::minecraft {
namespace {

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

}  // namespace

std::uint32_t required_java_version(const std::string& mc_version) {
  const std::vector<std::string_view> parts = split_dots(mc_version);
  if (auto first = read_u32(parts[0]); first && *first >= 2) return *first >= 26 ? 25 : 21;

  const auto minor = parts.size() > 1 ? read_u32(parts[1]) : std::nullopt;
  if (!minor) return 8;
  if (*minor >= 21) return 21;
  if (*minor == 20) {
    // 1.20.5 and 1.20.6 were built for Java 21 and do not start on 17.
    const auto patch = parts.size() > 2 ? read_u32(parts[2]) : std::nullopt;
    return patch && *patch >= 5 ? 21 : 17;
  }
  if (*minor >= 18) return 17;
  if (*minor == 17) return 16;
  return 8;
}

std::uint32_t major_from_version_output(const std::string& output) {
  const std::size_t open = output.find('"');
  if (open == std::string::npos) return 0;
  const std::size_t close = output.find('"', open + 1);
  std::string_view piece = std::string_view(output).substr(open + 1, close == std::string::npos ? std::string::npos
                                                                                               : close - open - 1);
  while (piece.starts_with("1.")) piece.remove_prefix(2);
  return read_u32(piece.substr(0, piece.find('.'))).value_or(0);
}

std::uint32_t java_major_version(const std::filesystem::path& java) {
  platform::ProcessRequest request;
  request.program = core::path_text(java);
  request.args = {"-version"};
  request.stdin_mode = platform::Stream::Null;
  core::for_install(request);
  auto run = platform::run_to_completion(request);
  if (!run) return 0;
  return major_from_version_output(platform::decode_program_output(run->stderr_text) +
                                   platform::decode_program_output(run->stdout_text));
}

}  // namespace zelvin::minecraft
