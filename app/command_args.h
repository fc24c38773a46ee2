#pragma once
// Reading a command's named arguments, the way the window's command channel does it.
// A failure is the full text the page receives:
// "invalid args `{key}` for command `{command}`: {reason}".

#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::app {

// The arguments of one call: the command's name (for the error texts) and the JSON value
// the page sent. When that value is not an object, every key counts as absent.
class CommandArgs {
 public:
  CommandArgs(const std::string& command, const json& args) : command_(command), args_(args) {}

  // Present and a JSON string.
  Result<std::string> text(const char* key) const;
  // Present, any JSON value (null included), nested at most core::MAX_JSON_DEPTH levels
  // counting the arguments object.
  Result<json> value(const char* key) const;
  // Absent or null read as false; otherwise a JSON boolean.
  Result<bool> optional_bool(const char* key) const;

 private:
  const json* find(const char* key) const;
  Error missing(const char* key) const;
  Error mismatch(const char* key, const json& found, const char* expected) const;

  const std::string& command_;
  const json& args_;
};

// How the JSON reader names a value it did not expect: "null", "boolean `true`",
// "integer `5`", "string \"x\"", ...
std::string describe_json_value(const json& value);

}  // namespace zelvin::app
