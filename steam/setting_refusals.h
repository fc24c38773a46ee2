#pragma once
// Settings values that would change what a settings file, a start script or ARK's launch
// query says are refused before anything is written, with a French text naming the field:
// a line break (or another control character but tab) anywhere; in ARK's query (session
// name, passwords, map) a "?" (it starts another option) or a double quote; in a quoted
// Palworld field a double quote or a backslash; in Palworld's unquoted death penalty a comma, a
// parenthesis or a double quote. The values checked are those the files will hold,
// defaults included.
// Of those that start.bat holds, and of the server program's path in it, a character that
// cmd can't read there (the console's code page lacks it) is refused too, before the
// install downloads anything or a save writes anything.

#include <string_view>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::steam {

Result<void> check_ark_settings(const json& settings);
Result<void> check_palworld_settings(const json& settings);

Result<void> check_ark_start_bat(const json& settings, std::string_view exe_path);
Result<void> check_palworld_start_bat(const json& settings, std::string_view exe_path);

}  // namespace zelvin::steam
