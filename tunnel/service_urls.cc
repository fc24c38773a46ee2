#include "tunnel/service_urls.h"

#include "core/environment.h"

namespace zelvin::tunnel {

std::string agent_download_url() {
  return core::environment().services.playit_release +
         "/playit-cloud/playit-agent/releases/latest/download/playit-windows-x86_64.exe";
}

std::string agent_rundata_url() { return core::environment().services.playit_api + "/agents/rundata"; }

std::string local_agent_url(const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(core::environment().ports.playit_local_api) + path;
}

}  // namespace zelvin::tunnel
