#pragma once
#include <cstdint>
#include <filesystem>

namespace zelvin::testkit {

// A process with this id exists and has not ended (POSIX: and is not a zombie).
bool process_alive(std::int64_t pid);
// Ends that one process at once, as the system ends a program that is killed: nothing of
// it runs any more, what it started is left alone.
void kill_process(std::int64_t pid);
// A process started from this program file runs. A program a call has started (its start
// returned) shows here until it ends: waiting until none runs counts every start.
bool program_runs(const std::filesystem::path& program);

}  // namespace zelvin::testkit
