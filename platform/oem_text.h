#pragma once
// Internal to the platform layer: text in the console's OEM code page.

#include <optional>
#include <string>
#include <string_view>

namespace zelvin::platform {

// The bytes read in the console's OEM code page, as UTF-8; nothing on a system without one
// or when the bytes are not text in it.
std::optional<std::string> oem_code_page_text(std::string_view bytes);

// The UTF-8 text in the console's OEM code page; nothing when a character has no place in
// it. Elsewhere the text unchanged.
std::optional<std::string> oem_code_page_bytes(std::string_view utf8);

#ifdef _WIN32
// oem_code_page_bytes for a given code page. UTF-8 (65001, Windows' "Unicode UTF-8 for
// worldwide language support") holds every character: the text is written as it is.
std::optional<std::string> code_page_bytes(std::string_view utf8, unsigned code_page);
#endif

}  // namespace zelvin::platform
