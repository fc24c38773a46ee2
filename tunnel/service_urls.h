#pragma once
// The addresses of the tunnel service, built on the environment's service bases.

#include <string>

namespace zelvin::tunnel {

// The public name of the tunnel service, as the user's texts write it.
inline constexpr const char* TUNNEL_SERVICE_NAME = "playit.gg";

// The agent's latest Windows release: one executable, the portable agent.
std::string agent_download_url();
// The account request that describes this agent's tunnels.
std::string agent_rundata_url();
// The agent's local interface on the loopback host, at `path`.
std::string local_agent_url(const std::string& path);

}  // namespace zelvin::tunnel
