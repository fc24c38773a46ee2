#include "core/json_text.h"

#include <utility>
#include <vector>

namespace zelvin::core {

bool nested_deeper_than(const json& value, std::size_t levels) {
  std::vector<std::pair<const json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [at, outer] = pending.back();
    pending.pop_back();
    if (!at->is_structured()) continue;
    const std::size_t depth = outer + 1;
    if (depth > levels) return true;
    for (const json& child : *at) pending.emplace_back(&child, depth);
  }
  return false;
}

std::string too_deep_text() {
  return "nesting deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels";
}

Result<json> parse_json(std::string_view text) {
  json value;
  try {
    value = json::parse(text);  // the parser itself keeps its levels on the heap
  } catch (const json::exception& e) {
    return fail(e.what());
  }
  if (nested_deeper_than(value, MAX_JSON_DEPTH)) return fail(too_deep_text());
  return Result<json>(std::move(value));
}

std::string render_pretty(const json& value) {
  return value.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string render_compact(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace zelvin::core
