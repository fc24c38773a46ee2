#pragma once
// The claim link in the agent's first-run output: the address at which the user attaches
// this agent to an account of the tunnel service.

#include <optional>
#include <string>
#include <string_view>

namespace zelvin::tunnel {

// Whether the text holds a claim link: the service's claim host followed by "/claim" or
// by "/c/".
bool holds_claim_pattern(std::string_view text);

// The claim link of one output line (already freed of terminal codes), or nothing when the
// line holds no claim pattern: the first white-space-separated word holding the pattern,
// stripped of quotes and parentheses at both ends, with "https://" put before it when it
// does not begin with "http".
std::optional<std::string> claim_text_in_line(std::string_view line);

// The address to open and answer: a text beginning with "https://" or "http://" as it is;
// else the part from its first "https://" to the next white space; else "https://" and
// the trimmed text.
std::string clean_claim_link(std::string_view text);

// Whether the link may be handed to the browser: an https address without white space or
// control characters.
bool is_openable_link(std::string_view link);

}  // namespace zelvin::tunnel
