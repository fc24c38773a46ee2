#include "tunnel/local_agent_address.h"

#include "core/environment.h"
#include "core/http.h"
#include "core/json_text.h"
#include "platform/text.h"
#include "tunnel/address_form.h"
#include "tunnel/agent_text.h"
#include "tunnel/service_urls.h"
#include "tunnel/tunnel_address_search.h"

namespace zelvin::tunnel {

std::optional<std::string> address_in_local_reply(std::string_view body) {
  const json parsed = json::parse(body, nullptr, false);
  if (!parsed.is_discarded()) {
    if (auto hit = find_tunnel_address(parsed)) return hit;
  }
  for (const std::string_view word : platform::split_unicode_space(body)) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= word.size(); ++i) {
      if (i < word.size() && word[i] != '"' && word[i] != '\'' && word[i] != ',') continue;
      const std::string_view piece = word.substr(start, i - start);
      if (carries_tunnel_suffix(piece) && piece.find('.') != std::string_view::npos && is_tunnel_address(piece)) {
        return std::string(piece);
      }
      start = i + 1;
    }
  }
  return std::nullopt;
}

std::optional<std::string> local_agent_tunnel_address() {
  auto client = core::http_client();
  if (!client) return std::nullopt;
  core::HttpRequestOptions options;
  options.timeout = core::environment().waits.playit_local_limit;
  for (const char* path : {"/tunnel", "/tunnels", "/status", "/"}) {
    auto reply = client->get(local_agent_url(path), options);
    if (!reply || reply->status < 200 || reply->status > 299) continue;
    if (auto hit = address_in_local_reply(reply->body)) return hit;
  }
  return std::nullopt;
}

}  // namespace zelvin::tunnel
