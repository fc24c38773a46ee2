#pragma once
// Finding the Java runtimes installed on the machine. Nothing is cached: every call looks
// afresh, so a runtime installed a moment ago is seen at once.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelvin::minecraft {

struct JavaInstallation {
  std::uint32_t major = 0;      // as the runtime reports it; never 0 in a detected record
  std::filesystem::path path;   // its java.exe, as built or read during detection
};

// Where vendors install Java on Windows, searched after ROOT_DIR/java.
extern const std::vector<std::string> JAVA_VENDOR_FOLDERS;
// Searched under %LOCALAPPDATA%, %APPDATA% and %USERPROFILE%.
extern const std::vector<std::string> JAVA_USER_SUBFOLDERS;
// Asked for their JavaHome values with `reg query`.
extern const std::vector<std::string> JAVA_REGISTRY_KEYS;

// The vendor folders in force: JAVA_VENDOR_FOLDERS on Windows, none elsewhere (those are
// Windows paths). Tests put their own folders in place.
std::vector<std::filesystem::path> java_vendor_folders();
void set_java_vendor_folders(std::vector<std::filesystem::path> folders);

// Every runtime found (ROOT_DIR/java, the vendor and per-user folders, the registry,
// JAVA_HOME, `where java`), each path once, highest major first, ties in finding order.
std::vector<JavaInstallation> detect_java_installations();

// The first detected runtime of at least `min_major` (the newest, not the closest), as
// text; "java" when its path is not valid UTF-8.
std::optional<std::string> find_java(std::uint32_t min_major);

// Two paths that name the same file as far as their spelling tells: separators repeated
// or trailing make no difference, nor does the case of a drive letter.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The JavaHome candidates out of `reg query ... /v JavaHome` output.
std::vector<std::filesystem::path> registry_java_candidates(const std::string& reg_output);

}  // namespace zelvin::minecraft
