#pragma once
// Child processes: run a program to completion, or start it and keep talking to it.
// One interface for every operating system: process.cc holds what is the same on all,
// over each system's process_*_posix.cc or process_*_win32.cc files (process_backend.h).
// No operating-system type appears here.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pipe.h"
#include "platform/result.h"

namespace zelvin::platform {

class ChildGroup;

enum class Stream { Inherit, Null, Pipe };

// How the started program is shown: no window of its own, or a console window of its own
// (for a program the user asked to see). Honoured on Windows; elsewhere it has no effect.
enum class Window { hidden, new_console };

struct ProcessRequest {
  // A bare name is looked up on PATH only, never in the current folder; a name holding a
  // folder separator is used as it is.
  std::string program;
  std::vector<std::string> args;
  std::filesystem::path working_dir;  // empty: the caller's
  Stream stdin_mode = Stream::Null;
  Stream stdout_mode = Stream::Pipe;
  Stream stderr_mode = Stream::Pipe;
  Window window = Window::hidden;
  // Variables set for this child only, on top of this process's environment (a name that
  // is already there gets the new value; of two equal names the later wins). This
  // process's own environment is never changed; PATH lookup of `program` uses it.
  std::vector<std::pair<std::string, std::string>> extra_env;
  // The child and everything it starts end when this process ends, however it ends: a
  // server must not run on unseen once the program is gone. Windows: the child's job ends
  // its processes when its last handle closes, so releasing the Child ends what is left of
  // the tree too. Linux: the system ends the child at this process's end, and a guard
  // process ends the child's process group; processes that left the group are not reached.
  // Elsewhere: no effect.
  bool ends_with_this_process = false;
  // The child is a member of this group while its handle (or its run) lasts: the group's
  // end_all() ends its tree. A start naming a group that was ended fails. (child_group.h)
  ChildGroup* group = nullptr;
  // run_to_completion only: past this the child and every process it started are ended
  // (as Child::end_tree does) and the run reports that it timed out. None: no limit.
  std::optional<std::chrono::milliseconds> time_limit;
};

struct ExitStatus {
  // The program's exit code; -1 when it did not exit normally (ended by a signal).
  int code = -1;
  bool success() const { return code == 0; }
};

struct RunOutput {
  ExitStatus status;
  std::string stdout_text;  // raw bytes as the program wrote them
  std::string stderr_text;
  // The time limit ran out and the tree was ended; `status` is what the ended child
  // reported and the texts hold the output that came until then.
  bool timed_out = false;
};

// Runs the program to its end. Piped outputs are collected, both drained at the same
// time so that neither pipe can fill up and stall the child. A piped stdin is given
// `input` and then closed. The error text is the system's description of why the
// program could not be started.
// (POSIX: the first start makes this process ignore SIGPIPE, so that a write into a pipe
// whose reader is gone fails instead of ending the program; the children get it back.)
Result<RunOutput> run_to_completion(const ProcessRequest& request, const std::string& input = {});

// A started child. The handle owns the child's handle and the parent's pipe ends until
// they are taken; destroying it does not stop the child. (POSIX: an ended child is reaped
// only when the handle is destroyed, so its id cannot be reused while the handle lives.)
// Every member may be called from any thread, and wait() may block in one thread while
// end_tree() is called from another.
class Child {
 public:
  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  ~Child();

  std::uint32_t pid() const;

  // The parent's ends of the pipes asked for in the request; each can be taken once.
  std::optional<PipeWriter> take_stdin();
  std::optional<PipeReader> take_stdout();
  std::optional<PipeReader> take_stderr();

  // Waits for the child to end; a failed wait counts as the end.
  ExitStatus wait();
  // The exit status when the child has ended, nothing while it runs.
  std::optional<ExitStatus> try_wait();
  bool has_ended();

  // Ends the child together with every process it started (Windows: taskkill /F /T;
  // POSIX: the child's own process group and, through the system's process table, the
  // descendants of the child and of that group, also those that left it). Only ever
  // reaches processes of this child's tree: once the tree is gone it does nothing.
  void end_tree();

  struct State;

 private:
  friend Result<Child> start_process(const ProcessRequest& request);
  explicit Child(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Starts the program and returns at once. The error text is the system's description.
Result<Child> start_process(const ProcessRequest& request);

// The full path that a bare program name resolves to on PATH, or nothing.
std::optional<std::filesystem::path> find_on_path(const std::string& program);

}  // namespace zelvin::platform
