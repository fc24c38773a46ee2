#pragma once
// Paths from UTF-8 text. A path made from a std::string reads it in the system's narrow
// encoding, which on Windows is not UTF-8 (each byte would become a character of its own).

#include <filesystem>
#include <string_view>

namespace zelvin::platform {

std::filesystem::path utf8_path(std::string_view text);

}  // namespace zelvin::platform
