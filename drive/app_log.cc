#include "drive/app_log.h"

#include <optional>

#include "drive/compose_project.h"
#include "drive/limited_run.h"
#include "platform/text.h"

namespace zelvin::drive {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// RFC 3339 as Docker writes it: 2026-12-16T13:00:00.000000001Z.
bool is_time_stamp(std::string_view token) {
  return token.size() >= 20 && digit(token[0]) && digit(token[1]) && digit(token[2]) && digit(token[3]) &&
         token[4] == '-' && token[7] == '-' && token[10] == 'T';
}

// The text after the time stamp that starts `text`, or nothing when none starts it.
std::optional<std::string_view> after_time_stamp(std::string_view text) {
  const std::size_t space = text.find(' ');
  const std::string_view token = text.substr(0, space);
  if (!is_time_stamp(token)) return std::nullopt;
  return space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
}

}  // namespace

AppLogLine split_time_stamp(std::string_view line) {
  AppLogLine split{std::string(line), std::string(line)};
  const std::size_t bar = line.find("| ");
  const std::size_t text_at = bar == std::string_view::npos ? 0 : bar + 2;
  if (std::optional<std::string_view> text = after_time_stamp(line.substr(text_at))) {
    split.shown = std::string(line.substr(0, text_at)) + std::string(*text);
  } else if (text_at != 0) {
    if (std::optional<std::string_view> unprefixed = after_time_stamp(line)) split.shown = std::string(*unprefixed);
  }
  return split;
}

Result<std::vector<AppLogLine>> recent_app_log(const std::filesystem::path& docker, const std::filesystem::path& folder) {
  const core::Millis limit = core::environment().docker.query_limit;
  const ProgramAnswer logs =
      run_limited(compose_call(docker, folder, {"logs", "--tail", "100", "--timestamps", "app"}, limit));
  std::vector<AppLogLine> lines;
  switch (logs.outcome) {
    case ProgramAnswer::Outcome::not_started:
      return lines;
    case ProgramAnswer::Outcome::timed_out:
      return fail(no_answer_text("docker compose logs", limit));
    case ProgramAnswer::Outcome::finished:
      break;
  }
  // Its exit code and error output are not looked at.
  for (std::string_view line : platform::split_lines(logs.output)) lines.push_back(split_time_stamp(line));
  return lines;
}

}  // namespace zelvin::drive
