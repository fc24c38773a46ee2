#include "core/curl_easy.h"

#include <mutex>

#include "core/environment.h"
#include "core/server_paths.h"
#include "platform/system.h"

namespace zelvin::core {

namespace {

// Loopback addresses never go through a proxy; the user's own exceptions still apply.
std::string no_proxy_list() {
  std::string list = "localhost,127.0.0.0/8,::1";
  std::optional<std::string> user = platform::env_var("no_proxy");
  if (!user || user->empty()) user = platform::env_var("NO_PROXY");
  if (user && !user->empty()) {
    if (*user == "*") return *user;
    list = *user + "," + list;
  }
  return list;
}

}  // namespace

Result<void> curl_ready() {
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) return fail(curl_easy_strerror(code));
  return {};
}

std::string CurlEasy::describe(CURLcode code) const {
  if (error_buffer_ && error_buffer_[0] != '\0') return error_buffer_.get();
  return curl_easy_strerror(code);
}

Result<CurlEasy> CurlEasy::make(const std::string& url, const std::map<std::string, std::string>& headers) {
  if (Result<void> ready = curl_ready(); !ready) return fail(ready.error());
  CurlEasy easy;
  easy.handle_.reset(curl_easy_init());
  if (!easy.handle_) return fail("libcurl n'a pas pu créer de requête");
  CURL* h = easy.handle_.get();
  easy.error_buffer_ = std::make_unique<char[]>(CURL_ERROR_SIZE);
  easy.error_buffer_[0] = '\0';

  for (const auto& [name, value] : headers) {
    curl_slist* grown = curl_slist_append(easy.headers_.get(), (name + ": " + value).c_str());
    if (!grown) return fail("libcurl n'a pas pu préparer les en-têtes");
    easy.headers_.release();
    easy.headers_.reset(grown);
  }

  const Environment& env = environment();
  const std::string no_proxy = no_proxy_list();
  const std::string ca_bundle = env.ca_bundle.empty() ? std::string() : path_text(env.ca_bundle);
  bool set = curl_easy_setopt(h, CURLOPT_ERRORBUFFER, easy.error_buffer_.get()) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_USERAGENT, "Zelvin/1.0") == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers_.get()) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy.c_str()) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (set && !ca_bundle.empty()) {
    // Only the given bundle: the system's store must not vouch for a test server.
    set = curl_easy_setopt(h, CURLOPT_CAINFO, ca_bundle.c_str()) == CURLE_OK &&
          curl_easy_setopt(h, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  if (!set) return fail("libcurl refuse un réglage de la requête");
  return easy;
}

}  // namespace zelvin::core
