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

}  // namespace zelvin::platform
