#pragma once
// An outside program run to its end within a time limit, hidden, its standard output
// collected: every program the drive runs goes through here, so that a stuck one (an
// engine that hangs) never holds a command for longer than its limit.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/environment.h"

namespace zelvin::drive {

struct ProgramCall {
  std::string program;  // a bare name is looked up on PATH
  std::vector<std::string> args;
  std::filesystem::path working_dir;  // empty: the caller's
  std::vector<std::pair<std::string, std::string>> extra_env;
  core::Millis limit{0};
};

struct ProgramAnswer {
  enum class Outcome { finished, not_started, timed_out };
  Outcome outcome = Outcome::not_started;
  int exit_code = -1;
  std::string output;  // standard output as UTF-8, each invalid sequence replaced
  std::string error;   // not_started: the system's description

  bool finished() const { return outcome == Outcome::finished; }
  bool succeeded() const { return finished() && exit_code == 0; }
  // The output with its ASCII letters lower-cased, for looking for a program's words.
  std::string lower_output() const;
};

ProgramAnswer run_limited(const ProgramCall& call);

// "La commande « {what} » n'a pas répondu en {limit} : Zelvin l'a arrêtée."
std::string no_answer_text(std::string_view what, core::Millis limit);

}  // namespace zelvin::drive
