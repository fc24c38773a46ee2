#pragma once
// How the game settings files write the values of a settings object: every key optional,
// a missing key or one of another JSON kind takes its default.

#include <cstdint>
#include <string>

#include "core/json_text.h"

namespace zelvin::steam {

// A JSON number as the INI files want it: fixed-point with six decimals (2 -> 2.000000).
std::string six_decimals(double value);

// "True" / "False".
const char* bool_word(bool value);

// The key's number (any JSON number), else `fallback`, written with six decimals.
std::string number_setting(const json& settings, const char* key, double fallback);
// The key's whole number from 0 up (no fraction, no exponent, not a text), else `fallback`.
std::string unsigned_setting(const json& settings, const char* key, std::uint64_t fallback);
// The key's boolean, else `fallback`, as "True" / "False".
const char* bool_setting(const json& settings, const char* key, bool fallback);

}  // namespace zelvin::steam
