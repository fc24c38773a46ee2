#include "app/dispatcher.h"

#include <exception>
#include <memory>

#include "app/command_args.h"
#include "app/command_table.h"
#include "core/json_text.h"
#include "platform/detached_thread.h"

namespace zelvin::app {
namespace {

Answer run_body(const CommandEntry& entry, const CommandCall& call) {
  try {
    const std::string command(entry.name);
    Result<json> result = entry.body(CommandArgs(command, call.args));
    if (result) return Answer{true, std::move(result).value()};
    return Answer{false, json(result.error())};
  } catch (const std::exception& e) {
    return Answer{false, json("Erreur interne: " + core::exception_text(e))};
  } catch (...) {
    return Answer{false, json("Erreur interne: exception inconnue")};
  }
}

// The call's task on a thread of its own, or why none could be started.
Result<void> start_task(const CommandEntry& entry, const std::shared_ptr<CommandCall>& task_call) {
  try {
    return platform::start_detached_thread([entry = &entry, task_call] {
      Answer answer = run_body(*entry, *task_call);
      task_call->answer(std::move(answer));
    });
  } catch (const std::exception& e) {
    return fail(core::exception_text(e));
  }
}

}  // namespace

bool start_command_task(CommandCall& call) {
  const CommandEntry* entry = find_command(call.name);
  if (entry == nullptr) return false;

  // Shared so that the call can still be answered if no thread can be started for it.
  auto task_call = std::make_shared<CommandCall>(std::move(call));
  Result<void> started = start_task(*entry, task_call);
  if (!started) task_call->answer(Answer{false, json("Erreur interne: " + started.error())});
  return true;
}

std::string not_found_text(const std::string& name) { return "Command " + name + " not found"; }

void dispatch(CommandCall call) {
  if (!start_command_task(call)) call.answer(Answer{false, json(not_found_text(call.name))});
}

std::string render_answer_value(const Answer& answer) { return core::render_compact(answer.value); }

}  // namespace zelvin::app
