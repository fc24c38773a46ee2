#include "steam/settings_values.h"

#include <cstdio>

#include "core/record_fields.h"

namespace zelvin::steam {

std::string six_decimals(double value) {
  char text[400];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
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
