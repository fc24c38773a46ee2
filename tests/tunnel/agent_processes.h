#pragma once
// What the processes that a test started run: the agent stand-ins and the browser opener.

#include <filesystem>
#include <string>

namespace zelvin::tunneltest {

// Whether process `pid` runs the program `program`.
bool runs_program(const std::string& pid, const std::filesystem::path& program);

#ifndef _WIN32
// Whether a child of this process may still run `program`: one that runs it, or one whose
// start is not through yet (the system lets the starter go on before the child's command
// line is in place).
bool child_may_run(const std::filesystem::path& program);
#endif

}  // namespace zelvin::tunneltest
