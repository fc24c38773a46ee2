#pragma once
// Whole numbers as the records and configs carry them.

#include <cstdint>
#include <optional>

#include "core/json_text.h"

namespace zelvin::app {

// A JSON number without sign, fraction or exponent (as the reader parses it), or a
// non-negative integer built in memory; nothing for any other value.
inline std::optional<std::uint64_t> whole_number(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  return std::nullopt;
}

}  // namespace zelvin::app
