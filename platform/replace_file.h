#pragma once
// Putting a finished file in place of another by renaming it over it. Windows refuses the
// rename while anyone has the old file open, which a reader does only for a moment (a
// record being read while its server's status is written): there it is tried again, for up
// to a second.

#include <filesystem>
#include <system_error>

namespace zelvin::platform {

std::error_code replace_by_rename(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace zelvin::platform
