#include "tunnel/claim_readers.h"

#include <string>

#include "platform/detached_thread.h"
#include "platform/text.h"
#include "tunnel/claim_link.h"
#include "tunnel/terminal_lines.h"

namespace zelvin::tunnel {
namespace {

void read_to_end(platform::PipeReader pipe, const std::shared_ptr<ClaimChannel>& channel) {
  bool sent = false;
  TerminalLines lines([&](const std::string& line) {
    if (sent) return;
    if (auto text = claim_text_in_line(platform::decode_program_output(line))) {
      channel->send(std::move(*text));
      sent = true;
    }
  });
  std::string chunk;
  while (pipe.read_some(chunk) == platform::PipeReader::ReadStatus::Data) lines.feed(chunk);
  lines.finish();
  pipe.close();
}

}  // namespace

void start_claim_reader(platform::PipeReader pipe, std::shared_ptr<ClaimChannel> channel) {
  platform::run_detached(
      [](platform::PipeReader pipe, const std::shared_ptr<ClaimChannel>& channel) {
        read_to_end(std::move(pipe), channel);
        channel->close_sender();
      },
      std::move(pipe), std::move(channel));
}

}  // namespace zelvin::tunnel
