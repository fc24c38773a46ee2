#include "platform/oem_text.h"

namespace zelvin::platform {

// POSIX systems have no OEM code page: their programs write in the locale's encoding.
std::optional<std::string> oem_code_page_text(std::string_view) { return std::nullopt; }

std::optional<std::string> oem_code_page_bytes(std::string_view utf8) { return std::string(utf8); }

}  // namespace zelvin::platform
