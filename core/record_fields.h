#pragma once
// Reading one key of a server's JSON object (its creation config or its record). A key
// that is missing, or holds another JSON type than the one asked for, gives the default.

#include <cstdint>
#include <optional>
#include <string>

#include "core/json_text.h"

namespace zelvin::core {

inline constexpr const char* DEFAULT_VERSION = "1.21.4";
inline constexpr const char* DEFAULT_SERVER_TYPE = "Vanilla";
inline constexpr std::uint32_t DEFAULT_RAM_GB = 4;
inline constexpr std::uint64_t DEFAULT_MAX_PLAYERS = 20;

inline const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The key's value, or null when the object lacks it.
inline json member_or_null(const json& object, const char* key) {
  const json* v = member(object, key);
  return v ? *v : json(nullptr);
}

inline std::string text_or(const json& object, const char* key, const std::string& fallback) {
  const json* v = member(object, key);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

inline bool bool_or(const json& object, const char* key, bool fallback) {
  const json* v = member(object, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// A JSON number without sign, fraction or exponent (as the reader parses it), or a
// non-negative integer built in memory; nothing for any other value.
inline std::optional<std::uint64_t> whole_number(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  return std::nullopt;
}

inline std::uint64_t whole_or(const json& object, const char* key, std::uint64_t fallback) {
  const json* v = member(object, key);
  return v ? whole_number(*v).value_or(fallback) : fallback;
}

// `ram` in gigabytes; of a larger number only the low 32 bits count.
inline std::uint32_t ram_gb(const json& object) {
  return static_cast<std::uint32_t>(whole_or(object, "ram", DEFAULT_RAM_GB));
}

}  // namespace zelvin::core
