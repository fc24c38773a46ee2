#pragma once
// Zip archives for the tests, made without a zip program (none runs under wine): the
// entries are stored as they are, without compression, as `zip -0` stores them.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zelvin::testkit {

// Each entry: its name in the archive (parts separated by "/") and its bytes.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries);

// Every file under `folder`, named by its path relative to `folder`.
std::string stored_zip_of(const std::filesystem::path& folder);

}  // namespace zelvin::testkit
