#pragma once
// Putting a finished file in place of another by renaming it over it. Windows refuses the
// rename while another program has the old file open without sharing its deletion, which
// it does only for a moment: there it is tried again, for up to a second.

#include <filesystem>
#include <system_error>

namespace zelvin::platform {

std::error_code replace_by_rename(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace zelvin::platform
