#pragma once
// Values written into a .bat file, made inert for cmd: whatever a server name or a path
// holds, the line that carries it runs nothing but what the script itself says. Used by
// every generated start script.

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace zelvin::core {

// For a place outside double quotes that only shows the text (a `title` or `echo` line):
// the characters that cmd acts on (& | < > ^ ( ) " and %) lose their meaning, a line break
// becomes a space, and a character that cmd can't read in a batch file becomes ?.
std::string batch_bare(std::string_view text);

// The text inside double quotes, quotes included (a program path, a password): % is
// doubled and a line break becomes a space. A double quote would end the quoting and cmd
// has no way to write one inside it: such a value is refused rather than written changed
// (a script whose value differs from the settings file would silently lose it).
Result<std::string> batch_quoted(std::string_view text);

// Whether cmd can read every character of this UTF-8 text in a batch file: on Windows it
// reads one in the console's code page, which may lack œ, €, ’ or an emoji.
bool batch_file_holds(std::string_view utf8);
// The first character of the UTF-8 text that cmd can't read in a batch file, or nothing.
std::optional<std::string> batch_unreadable_character(std::string_view utf8);

// "{what} contient « {character} », un caractère que l'invite de commandes (cmd) de ce PC
// ne sait pas lire dans start.bat." (without the character when `character` is empty).
std::string batch_unreadable_text(const std::string& what, const std::string& character);

// The refusal of batch_quoted.
inline constexpr const char* BATCH_QUOTE_REFUSED =
    "Les guillemets (\") ne sont pas acceptés dans les valeurs d'un script de démarrage.";

}  // namespace zelvin::core
