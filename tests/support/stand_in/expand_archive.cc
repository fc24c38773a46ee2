#include "tests/support/stand_in/expand_archive.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/utf8_path.h"

namespace zelvin::standin {

namespace {

namespace fs = std::filesystem;

// The text of the single-quoted PowerShell string that follows `option ` in `command`
// ('' stands for one quote).
std::optional<std::string> quoted_after(const std::string& command, const std::string& option) {
  std::size_t at = command.find(option + " '");
  if (at == std::string::npos) return std::nullopt;
  std::string text;
  for (at += option.size() + 2; at < command.size(); ++at) {
    if (command[at] != '\'') {
      text += command[at];
    } else if (at + 1 < command.size() && command[at + 1] == '\'') {
      text += '\'';
      ++at;
    } else {
      return text;
    }
  }
  return std::nullopt;
}

std::uint32_t le(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int k = size - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
  return v;
}

int failed(const std::string& why) {
  std::fputs(("Expand-Archive: " + why + "\n").c_str(), stderr);
  return 1;
}

}  // namespace

int expand_archive(const std::vector<std::string>& args) {
  if (args.size() != 4 || args[0] != "-NoProfile" || args[1] != "-NonInteractive" || args[2] != "-Command" ||
      !args[3].starts_with("Expand-Archive -Force ")) {
    return failed("unexpected command line");
  }
  const std::optional<std::string> zip = quoted_after(args[3], "-LiteralPath");
  const std::optional<std::string> dest = quoted_after(args[3], "-DestinationPath");
  if (!zip || !dest) return failed("no -LiteralPath or -DestinationPath");

  std::ifstream in(platform::utf8_path(*zip), std::ios::binary);
  if (!in) return failed("cannot read " + *zip);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str();
  const fs::path folder = platform::utf8_path(*dest);

  std::size_t at = 0;
  int entries = 0;
  while (at + 30 <= bytes.size() && le(bytes, at, 4) == 0x04034b50) {
    const std::uint32_t flags = le(bytes, at + 6, 2), method = le(bytes, at + 8, 2);
    const std::uint32_t size = le(bytes, at + 18, 4);
    const std::uint32_t name_size = le(bytes, at + 26, 2), extra_size = le(bytes, at + 28, 2);
    const std::size_t data = at + 30 + name_size + extra_size;
    if (method != 0 || (flags & 8) || data + size > bytes.size()) return failed("only stored entries are unpacked");
    const std::string name = bytes.substr(at + 30, name_size);
    const fs::path target = folder / platform::utf8_path(name);
    std::error_code error;
    if (name.ends_with("/")) {
      fs::create_directories(target, error);
    } else {
      fs::create_directories(target.parent_path(), error);
      std::ofstream(target, std::ios::binary | std::ios::trunc).write(bytes.data() + data, size);
    }
    at = data + size;
    ++entries;
  }
  if (entries == 0) return failed(*zip + " is not a zip archive");
  return 0;
}

}  // namespace zelvin::standin
