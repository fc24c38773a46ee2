#include "app/dispatcher.h"

#include <exception>
#include <memory>
#include <thread>

#include "app/command_args.h"
#include "app/command_table.h"
#include "core/json_text.h"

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

}  // namespace

bool start_command_task(CommandCall& call) {
  const CommandEntry* entry = find_command(call.name);
  if (entry == nullptr) return false;

  // Shared so that the call can still be answered if no thread can be started for it.
  auto task_call = std::make_shared<CommandCall>(std::move(call));
  try {
    std::thread([entry, task_call] {
      Answer answer = run_body(*entry, *task_call);
      task_call->answer(std::move(answer));
    }).detach();
  } catch (const std::exception& e) {
    task_call->answer(Answer{false, json("Erreur interne: " + core::exception_text(e))});
  }
  return true;
}

std::string not_found_text(const std::string& name) { return "Command " + name + " not found"; }

void dispatch(CommandCall call) {
  if (!start_command_task(call)) call.answer(Answer{false, json(not_found_text(call.name))});
}

std::string render_answer_value(const Answer& answer) { return core::render_compact(answer.value); }

}  // namespace zelvin::app
