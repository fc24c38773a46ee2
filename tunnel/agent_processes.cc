#include "tunnel/agent_processes.h"

#include <string>

#include "platform/process.h"
#include "platform/text.h"

namespace zelvin::tunnel {
namespace {

constexpr const char* AGENT_IMAGE = "playit.exe";

}  // namespace

bool agent_running() {
  platform::ProcessRequest request;
  request.program = "tasklist";
  request.args = {"/FI", std::string("IMAGENAME eq ") + AGENT_IMAGE, "/NH"};
  request.stderr_mode = platform::Stream::Null;
  auto run = platform::run_to_completion(request);
  if (!run) return false;
  return platform::decode_program_output(run->stdout_text).find(AGENT_IMAGE) != std::string::npos;
}

void end_running_agents() {
  platform::ProcessRequest request;
  request.program = "taskkill";
  request.args = {"/F", "/IM", AGENT_IMAGE};
  (void)platform::run_to_completion(request);
}

}  // namespace zelvin::tunnel
