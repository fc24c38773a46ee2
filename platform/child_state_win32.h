#pragma once
// Internal to the Windows backend: a started child as the process files see it, and what
// they give one another. Not part of the platform interface.

#include <windows.h>

#include <cwctype>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/child_group.h"
#include "platform/handle_win32.h"
#include "platform/process.h"

namespace zelvin::platform {

// The process handle stays open until the handle is released, so the child's id cannot be
// given to another process meanwhile. Each child runs in a job object of its own, which
// end_tree() ends with everything in it. The job ends its processes when its handle closes
// only when the request asks for it (ends_with_this_process): then the system ends the
// tree also when this process ends, however it ends.
struct Child::State {
  win32::UniqueHandle process;
  win32::UniqueHandle job;
  DWORD pid = 0;
  win32::UniqueHandle in, out, err;

  std::mutex mu;
  bool ended_by_us = false;  // end_tree ended the child before it exited on its own
  // Last, so that it is let go first, while the handles are still open.
  std::optional<ChildGroup::Membership> membership;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

namespace win32 {

inline std::string describe(const std::string& what, DWORD err) { return what + ": " + error_text(err); }

inline std::wstring lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// The program as the system will run it: a full path, or why it can't be
// (process_command_line_win32.cc).
Result<std::wstring> resolve_program(const std::string& program);

struct CommandLine {
  std::wstring application;
  std::wstring line;
};

// What CreateProcessW gets to run `program` with the request's arguments.
Result<CommandLine> command_line(const ProcessRequest& request, const std::wstring& program);

// Starts the request's program in a job of its own (process_spawn_win32.cc).
Result<std::unique_ptr<Child::State>> spawn(const ProcessRequest& request);

// The child's end within `timeout_ms`, or nothing (process_wait_win32.cc).
std::optional<ExitStatus> wait_state(Child::State& s, DWORD timeout_ms);

// Ends the child's job with everything in it (process_tree_win32.cc).
void end_tree_state(Child::State& s);

}  // namespace win32
}  // namespace zelvin::platform
