#pragma once
// Paths as UTF-8 text and back. A path made from a std::string reads it in the system's
// narrow encoding, which on Windows is not UTF-8 (each byte would become a character of
// its own), and the standard library's own conversions throw on a Windows name that is not
// valid UTF-16. These never fail, and a path's text leads back to the same path.

#include <filesystem>
#include <string>
#include <string_view>

namespace zelvin::platform {

std::filesystem::path utf8_path(std::string_view text);

// The system's own form of the path as text: on POSIX its bytes as they are; on Windows
// UTF-8, a lone surrogate (which Windows names may hold) written as the three bytes that
// would encode its value. Either way the text is then not valid UTF-8, which callers that
// need Unicode text check with is_valid_utf8.
std::string path_utf8(const std::filesystem::path& path);

// UTF-16 as UTF-8, a lone surrogate written as path_utf8 writes it.
std::string utf8_from_utf16(std::u16string_view utf16);
// UTF-8 as UTF-16; the three bytes of a lone surrogate give it back, and every other
// invalid sequence becomes U+FFFD.
std::u16string utf16_from_utf8(std::string_view utf8);

}  // namespace zelvin::platform
