#include "drive/limited_run.h"

#include "platform/process.h"
#include "platform/text.h"

namespace zelvin::drive {
namespace {

// Whole seconds, rounded up; whole minutes from two minutes on.
std::string duration_text(core::Millis limit) {
  const long long seconds = (limit.count() + 999) / 1000;
  if (seconds >= 120 && seconds % 60 == 0) return std::to_string(seconds / 60) + " min";
  return std::to_string(seconds) + " s";
}

}  // namespace

std::string ProgramAnswer::lower_output() const {
  std::string text = output;
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

ProgramAnswer run_limited(const ProgramCall& call) {
  platform::ProcessRequest request;
  request.program = call.program;
  request.args = call.args;
  request.working_dir = call.working_dir;
  request.stdin_mode = platform::Stream::Null;
  request.stdout_mode = platform::Stream::Pipe;
  request.stderr_mode = platform::Stream::Pipe;
  request.window = platform::Window::hidden;
  request.extra_env = call.extra_env;
  request.time_limit = call.limit;

  ProgramAnswer answer;
  Result<platform::RunOutput> run = platform::run_to_completion(request);
  if (!run) {
    answer.error = run.error();
    return answer;
  }
  answer.outcome = run->timed_out ? ProgramAnswer::Outcome::timed_out : ProgramAnswer::Outcome::finished;
  answer.exit_code = run->status.code;
  answer.output = platform::decode_program_output(run->stdout_text);
  return answer;
}

std::string no_answer_text(std::string_view what, core::Millis limit) {
  return "La commande « " + std::string(what) + " » n'a pas répondu en " + duration_text(limit) +
         " : Zelvin l'a arrêtée.";
}

}  // namespace zelvin::drive
