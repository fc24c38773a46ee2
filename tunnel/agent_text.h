#pragma once
// Small text rules shared by the readers of the agent's files and replies.

#include <string>
#include <string_view>

namespace zelvin::tunnel {

// The text after the first '=', trimmed of white space, then stripped of every double
// quote at both ends, then of every single quote at both ends.
std::string assigned_value(std::string_view line);

// Every character of `chars` removed from both ends of `text`.
std::string_view strip_ends(std::string_view text, std::string_view chars);

// Whether `text` names one of the tunnel service's public domains (a substring test).
bool carries_tunnel_suffix(std::string_view text);

}  // namespace zelvin::tunnel
