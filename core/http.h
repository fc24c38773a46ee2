#pragma once
// The one HTTP client of the system (libcurl; WinHTTP on Windows): GET, and POST with a
// JSON body; user agent "Zelvin/1.0", certificates verified against the environment's CA
// bundle (or the system's store), at most 10 redirects and only to https unless a request
// follows none, the system's proxy settings but never a proxy for loopback addresses. The
// first address may be http (the tunnel agent's local API).

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::core {

struct HttpResponse {
  long status = 0;
  std::string reason;  // the standard reason phrase of `status`, "<unknown status code>" if none
  std::string body;    // decoded to UTF-8 by its declared character set
};

struct HttpRequestOptions {
  std::map<std::string, std::string> headers;         // a User-Agent here replaces ours
  std::optional<std::chrono::milliseconds> timeout;  // whole request, body included;
                                                     // default Waits::http_request_limit (300 s)
  // false: a redirect is not followed but answered as the response (its 3xx status and
  // body), so that a request carrying a secret goes to the given address only.
  bool follow_redirects = true;
};

// The most bytes of a body that a request reads whole: far above what the services send (a
// few MiB at most), far below what would exhaust memory once parsed.
inline constexpr std::size_t REPLY_BYTES_LIMIT = 32 * 1024 * 1024;

class HttpClient {
 public:
  // GET `url` and read the whole body. The error text is the client's description of why
  // no response came, as quoted_text shows it; a body declared or sent past
  // REPLY_BYTES_LIMIT ends the request as soon as it passes it, with
  // "Réponse trop grande (plus de 32 Mo) : {url}", the link as quoted_text shows it.
  Result<HttpResponse> get(const std::string& url, const HttpRequestOptions& options = {}) const;

  // GET `url` as JSON: the body parsed whatever the status. Errors are prefixed by the
  // caller; `parse_error` is set when a body came but it is not JSON.
  struct JsonReply {
    long status = 0;
    std::optional<json> value;
    std::string parse_error;
  };
  Result<JsonReply> get_json(const std::string& url, const HttpRequestOptions& options = {}) const;

  // POST `body` to `url` as compact JSON (Content-Type: application/json, unless the
  // caller's headers set one); the reply is read as get_json reads it.
  Result<JsonReply> post_json(const std::string& url, const json& body, const HttpRequestOptions& options = {}) const;
};

// A new client, or "Erreur client HTTP: {}".
Result<HttpClient> http_client();

// Streams `url` into `dest`: into a temporary file beside it, renamed into place only
// after a complete 2xx body; nothing is left behind on failure, an earlier `dest` stays as
// it was, and nothing at all is created for a non-2xx status. No whole-request cap: the
// connect limit and the low-speed abort of Waits bound it. Errors:
// "Erreur téléchargement ({url}): {}", "HTTP {code reason} pour {url}", "Erreur dossier: {}",
// "Erreur création fichier: {}", "Erreur lecture: {}", "Erreur écriture: {}"; the link and
// the client's description as quoted_text shows them.
// `headers` are sent with the request (a service that wants its clients named, say).
Result<void> download_file(const std::string& url, const std::filesystem::path& dest,
                           const std::map<std::string, std::string>& headers = {});

// The standard reason phrase of an HTTP status code, "<unknown status code>" if none.
std::string reason_phrase(long status);

}  // namespace zelvin::core
