#include "app/command_args.h"

namespace zelvin::app {

const json* CommandArgs::find(const char* key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

Error CommandArgs::missing(const char* key) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: command " + command_ +
              " missing required key " + key);
}

Error CommandArgs::mismatch(const char* key, const json& found, const char* expected) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: invalid type: " +
              describe_json_value(found) + ", expected " + expected);
}

Result<std::string> CommandArgs::text(const char* key) const {
  const json* found = find(key);
  if (found == nullptr) return missing(key);
  if (!found->is_string()) return mismatch(key, *found, "a string");
  return found->get<std::string>();
}

Result<json> CommandArgs::value(const char* key) const {
  const json* found = find(key);
  if (found == nullptr) return missing(key);
  // The value sits one level inside the arguments object; checked before it is copied.
  if (core::nested_deeper_than(*found, core::MAX_JSON_DEPTH - 1)) {
    return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + core::too_deep_text());
  }
  return *found;
}

Result<bool> CommandArgs::optional_bool(const char* key) const {
  const json* found = find(key);
  if (found == nullptr || found->is_null()) return false;
  if (!found->is_boolean()) return mismatch(key, *found, "a boolean");
  return found->get<bool>();
}

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + core::render_compact(value) + "`";
    case json::value_t::number_float:
      return "floating point `" + core::render_compact(value) + "`";
    case json::value_t::string:
      return "string " + core::render_compact(value);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace zelvin::app
