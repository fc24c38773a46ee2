#pragma once
// Running a piece of a test as an ordinary user, for whom file permissions hold (they don't
// for root, which the tests may run as). POSIX only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zelvin::testkit {

// Gives `path` and everything in it to the user that run_as_ordinary_user runs as (nothing
// to do when the tests don't run as root).
void give_to_ordinary_user(const std::filesystem::path& path);

// Runs `body` in a child process as an ordinary user: the tests' own user, or "nobody"
// (65534) when they run as root. Answers the text `body` returns. Otherwise answers nothing
// and has already settled the test: skipped when this machine can't make an ordinary user,
// failed with what the child printed when the child ended any other way (a signal, an
// abort, a sanitizer report, an exit code other than 0). Callers return on nothing.
std::optional<std::string> run_as_ordinary_user(const std::function<std::string()>& body);

}  // namespace zelvin::testkit
