#include "tunnel/tunnel_address.h"

#include <optional>
#include <string_view>

#include "core/file_io.h"
#include "platform/text.h"
#include "tunnel/account_address.h"
#include "tunnel/address_form.h"
#include "tunnel/agent_files_address.h"
#include "tunnel/agent_paths.h"
#include "tunnel/local_agent_address.h"

namespace zelvin::tunnel {
namespace {

// A failed write (the agent folder may not exist yet) costs only the cache.
std::string cached(std::string address) {
  (void)core::write_file_text(address_cache_path(), address);
  return address;
}

}  // namespace

std::string cached_tunnel_address() {
  const core::FileText read = core::read_file_text(address_cache_path());
  if (read.outcome != core::FileText::Outcome::Read || !platform::is_valid_utf8(read.text)) return {};
  const std::string_view address = platform::trim_unicode(read.text);
  return is_tunnel_address(address) ? std::string(address) : std::string();
}

std::string get_playit_tunnel_address() {
  if (std::optional<std::string> address = account_tunnel_address()) return cached(std::move(*address));
  if (std::optional<std::string> address = local_agent_tunnel_address()) return cached(std::move(*address));
  if (std::optional<std::string> address = tunnel_address_from_agent_files()) return *address;
  return cached_tunnel_address();
}

}  // namespace zelvin::tunnel
