#pragma once
// The claim link in the agent's first-run output: the address at which the user attaches
// this agent to an account of the tunnel service.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelvin::tunnel {

// The longest claim link caught: the service's links are a few dozen characters, and a
// longer one is not taken for one (neither answered nor opened).
inline constexpr std::size_t MAX_CLAIM_LINK = 2048;

// The claim link of one output line (already freed of terminal codes), or nothing: the
// first white-space-separated word, stripped of quotes and brackets at both ends and of a
// full stop, comma, semicolon or colon after it, that is an https address of the
// service's claim host with a claim path ("/claim/..." or "/c/...") and nothing but
// address characters, alone or after a label of letters and a colon
// ("link:https://..."), or that host and path without a scheme (given "https://"), and
// that is at most MAX_CLAIM_LINK characters long as a link.
// Outside input decides what is opened: a word with any other scheme, host, user part or
// port is passed over.
std::optional<std::string> claim_text_in_line(std::string_view line);

// The address to open and answer: a text beginning with "https://" or "http://" as it is;
// else the part from its first "https://" to the next white space; else "https://" and
// the trimmed text.
std::string clean_claim_link(std::string_view text);

// Whether the link may be handed to the browser: an https address without white space or
// control characters.
bool is_openable_link(std::string_view link);

}  // namespace zelvin::tunnel
