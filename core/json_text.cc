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

json read_json(std::string_view text) {
  // The reader gives numbers written without a minus sign as unsigned: a signed integer 0
  // was written "-0".
  return json::parse(text, [](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::value && parsed.is_number_integer() && !parsed.is_number_unsigned() &&
        parsed.get<std::int64_t>() == 0) {
      parsed = -0.0;
    }
    return true;
  });
}

Result<json> parse_json(std::string_view text) {
  json value;
  try {
    value = read_json(text);  // the parser itself keeps its levels on the heap
  } catch (const json::exception& e) {
    return fail(json_error_text(e));
  }
  if (nested_deeper_than(value, MAX_JSON_DEPTH)) return fail(too_deep_text());
  return Result<json>(std::move(value));
}

std::string json_error_text(const nlohmann::json::exception& e) {
  if (const auto* parse = dynamic_cast<const json::parse_error*>(&e)) {
    return "JSON invalide à l'octet " + std::to_string(parse->byte);
  }
  if (dynamic_cast<const json::type_error*>(&e) != nullptr) return "valeur JSON d'un type inattendu";
  if (dynamic_cast<const json::out_of_range*>(&e) != nullptr) return "valeur JSON hors des limites";
  return "JSON invalide";
}

std::string exception_text(const std::exception& e) {
  if (const auto* library = dynamic_cast<const json::exception*>(&e)) return json_error_text(*library);
  return e.what();
}

std::string render_pretty(const json& value) {
  return value.dump(2, ' ', false, json::error_handler_t::replace);
}

namespace {

// The length of the compact text of `value` when none of its texts needs escaping (numbers
// counted short), walked without recursing.
std::size_t compact_size_estimate(const json& value) {
  std::size_t size = 0;
  std::vector<const json*> pending{&value};
  while (!pending.empty()) {
    const json* at = pending.back();
    pending.pop_back();
    if (at->is_string()) {
      size += at->get_ref<const std::string&>().size() + 2;
    } else if (at->is_object()) {
      size += 2 + at->size();
      for (const auto& [key, member] : at->items()) {
        size += key.size() + 3;
        pending.push_back(&member);
      }
    } else if (at->is_array()) {
      size += 2 + at->size();
      for (const json& element : *at) pending.push_back(&element);
    } else {
      size += 8;
    }
  }
  return size;
}

}  // namespace

std::string render_compact(const json& value) {
  // Rendered into room made beforehand: growing the text as it is written would hold the
  // old and the new room at once, three times a large answer (a console poll) at its peak.
  std::string text;
  text.reserve(compact_size_estimate(value));
  nlohmann::detail::serializer<json> serializer(nlohmann::detail::output_adapter<char, std::string>(text), ' ',
                                                json::error_handler_t::replace);
  serializer.dump(value, false, false, 0);
  return text;
}

}  // namespace zelvin::core
