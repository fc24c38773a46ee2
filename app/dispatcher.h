#pragma once
// The command dispatcher: every call from the page arrives here as a name, a JSON value of
// arguments and a way to answer. A known name becomes a task of its own; an unknown one is
// reported back so the shell answers "Command {} not found".

#include <functional>
#include <string>

#include "core/json_text.h"

namespace zelvin::app {

struct Answer {
  bool ok = false;
  json value;  // the success value, or a JSON string holding the error text
};

struct CommandCall {
  std::string name;
  json args;
  // Called exactly once: from the command's own thread, or by dispatch() for an unknown
  // name. Every task answers, also when its body throws.
  std::function<void(Answer)> answer;
};

// Starts the command's task and returns true, or returns false for an unknown name
// without touching the call's answer. Never blocks.
bool start_command_task(CommandCall& call);

// What the shell answers for a name the dispatcher does not know.
std::string not_found_text(const std::string& name);

// start_command_task, then the not-found answer when it is unknown: what every shell does.
void dispatch(CommandCall call);

// The text sent to the page for an answer's value: compact JSON, invalid UTF-8 replaced.
std::string render_answer_value(const Answer& answer);

}  // namespace zelvin::app
