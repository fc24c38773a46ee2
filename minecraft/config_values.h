#pragma once
// Reading one key of a server's JSON object (its creation config or its record). A key
// that is missing, or holds another JSON type than the one asked for, gives the default.

#include <cstdint>
#include <string>

#include "core/json_text.h"

namespace zelvin::minecraft {

inline const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

inline std::string text_or(const json& object, const char* key, const std::string& fallback) {
  const json* v = member(object, key);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

inline bool bool_or(const json& object, const char* key, bool fallback) {
  const json* v = member(object, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// A whole JSON number from 0 up, written without fraction or exponent.
inline std::uint64_t whole_or(const json& object, const char* key, std::uint64_t fallback) {
  const json* v = member(object, key);
  if (!v || !v->is_number_integer()) return fallback;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  const auto signed_value = v->get<std::int64_t>();
  return signed_value >= 0 ? static_cast<std::uint64_t>(signed_value) : fallback;
}

inline constexpr const char* DEFAULT_VERSION = "1.21.4";
inline constexpr const char* DEFAULT_SERVER_TYPE = "Vanilla";
inline constexpr std::uint32_t DEFAULT_RAM_GB = 4;

// `ram` in gigabytes; of a larger number only the low 32 bits count.
inline std::uint32_t ram_gb(const json& object) {
  return static_cast<std::uint32_t>(whole_or(object, "ram", DEFAULT_RAM_GB));
}

}  // namespace zelvin::minecraft
