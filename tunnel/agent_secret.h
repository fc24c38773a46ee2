#pragma once
// The agent's secret key, read from its configuration files at each use. The value is held
// only for the call that needs it and goes nowhere but the account request's header.

#include <optional>
#include <string>
#include <string_view>

namespace zelvin::tunnel {

// The first non-empty value of a line that begins with `secret_key` or `agent_secret`
// (after trimming) and holds an '='.
std::optional<std::string> secret_in_text(std::string_view text);

// The first secret of the candidate files (see secret_candidate_files), or nothing. A
// missing, unreadable or non-UTF-8 file is passed over.
std::optional<std::string> read_agent_secret();

// Whether the secret can be sent: hexadecimal digits only, at least one. Anything else
// never reaches a request header.
bool is_sendable_secret(std::string_view secret);

}  // namespace zelvin::tunnel
