#pragma once
// The recent log of the drive's `app` service, as `docker compose logs` gives it: at most
// its last 100 lines, read afresh at every call.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace zelvin::drive {

// One line of the log. `stamped` is the line as printed with --timestamps: its time stamp
// (nanoseconds) tells it from every other line. `shown` is the line without it.
struct AppLogLine {
  std::string stamped;
  std::string shown;
};

// "<container>  | <time stamp> <text>" (or without the container prefix) split.
AppLogLine split_time_stamp(std::string_view line);

// The lines, oldest first; none when the command can't run. Fails with the French time-out
// text when docker doesn't answer within the query limit.
Result<std::vector<AppLogLine>> recent_app_log(const std::filesystem::path& docker, const std::filesystem::path& folder);

}  // namespace zelvin::drive
