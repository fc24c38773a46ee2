#include "steam/settings_values.h"

#include <charconv>

#include "core/record_fields.h"

namespace zelvin::steam {

// Always with a decimal point: the window's toolkit sets the C locale from the
// environment, and a French one would make printf write "1,000000".
std::string six_decimals(double value) {
  char text[400];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return std::string(text, written.ptr);
}

const char* bool_word(bool value) { return value ? "True" : "False"; }

std::string number_setting(const json& settings, const char* key, double fallback) {
  const json* value = core::member(settings, key);
  return six_decimals(value && value->is_number() ? value->get<double>() : fallback);
}

std::string unsigned_setting(const json& settings, const char* key, std::uint64_t fallback) {
  return std::to_string(core::whole_or(settings, key, fallback));
}

const char* bool_setting(const json& settings, const char* key, bool fallback) {
  return bool_word(core::bool_or(settings, key, fallback));
}

}  // namespace zelvin::steam
