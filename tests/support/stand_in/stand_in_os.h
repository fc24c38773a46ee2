#pragma once
// What the stand-in program needs of the operating system.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelvin::standin {

// The argument that makes the stand-in only sleep (the grandchild of `spawn`).
inline constexpr const char* SLEEPER_ARG = "--zelvin-stand-in-sleeper";
// The argument that makes the stand-in only sleep, longer than any test waits (the
// grandchild of `hold`).
inline constexpr const char* HOLDER_ARG = "--zelvin-stand-in-holder";

// The program's own file, as started (a copy under another name is that copy).
std::filesystem::path own_path();
// The arguments after the program's name, as UTF-8.
std::vector<std::string> own_args(int argc, char** argv);
std::uint32_t own_pid();
// Starts the stand-in again with SLEEPER_ARG, as a plain child (same process group, same
// job), its streams going nowhere; its id, or nothing when it could not start. With
// `keep_output` it gets HOLDER_ARG and keeps this process's output and error streams, so
// that they stay open while it sleeps.
std::optional<std::uint32_t> spawn_sleeper(bool keep_output = false);
// Standard streams pass bytes unchanged (no CR LF translation).
void binary_streams();
std::string path_utf8(const std::filesystem::path& path);
// Ends every other process started from the program file `program` (taskkill /F /IM for
// one file only, so that tests side by side don't end each other's programs).
void end_processes_of(const std::filesystem::path& program);
// Whether another process started from the program file `program` runs (one that has not
// ended).
bool other_process_of(const std::filesystem::path& program);
// Standard input and output are a console (Windows: GetConsoleMode succeeds on both) or a
// terminal.
bool streams_are_console();

}  // namespace zelvin::standin
