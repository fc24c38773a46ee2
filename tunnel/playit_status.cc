#include "tunnel/playit_status.h"

#include <optional>
#include <string>

#include "tunnel/agent_files_address.h"
#include "tunnel/agent_paths.h"
#include "tunnel/agent_processes.h"
#include "tunnel/agent_secret.h"
#include "tunnel/local_agent_address.h"
#include "tunnel/tunnel_address.h"

namespace zelvin::tunnel {

json get_playit_status() {
  const bool exe_present = agent_present();
  const bool configured = read_agent_secret().has_value();
  const bool running = exe_present && agent_running();

  std::optional<std::string> address;
  if (running) address = local_agent_tunnel_address();
  if (!address) address = tunnel_address_from_agent_files();
  if (!address) address = cached_tunnel_address();

  return json{{"configured", configured},
              {"exe_present", exe_present},
              {"port", 25565},
              {"running", running},
              {"tunnel_address", *address}};
}

}  // namespace zelvin::tunnel
