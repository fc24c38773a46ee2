#pragma once
// The two readers of a first-run agent's output. Each reads its pipe to the end: it sends
// the claim link of the first line that holds one, then keeps reading (and dropping) what
// follows, because an agent whose output pipe is closed fails at its next write and never
// completes the claim.

#include <memory>

#include "platform/pipe.h"
#include "tunnel/claim_channel.h"

namespace zelvin::tunnel {

// Starts a detached thread that reads `pipe` (decoded lossily, terminal codes removed) and
// closes its sender of `channel` when the pipe ends.
void start_claim_reader(platform::PipeReader pipe, std::shared_ptr<ClaimChannel> channel);

}  // namespace zelvin::tunnel
