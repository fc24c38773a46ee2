#pragma once
// Values written into a .bat file, made inert for cmd: whatever a server name or a path
// holds, the line that carries it runs nothing but what the script itself says. Used by
// every generated start script.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace zelvin::core {

// For a place outside double quotes (a `title` line): the characters that cmd acts on
// (& | < > ^ ( ) " and %) lose their meaning, and a line break becomes a space.
std::string batch_bare(std::string_view text);

// The text inside double quotes, quotes included (a program path, a password): % is
// doubled and a line break becomes a space. A double quote would end the quoting and cmd
// has no way to write one inside it: such a value is refused rather than written changed
// (a script whose value differs from the settings file would silently lose it).
Result<std::string> batch_quoted(std::string_view text);

// The refusal of batch_quoted.
inline constexpr const char* BATCH_QUOTE_REFUSED =
    "Les guillemets (\") ne sont pas acceptés dans les valeurs d'un script de démarrage.";

}  // namespace zelvin::core
