#pragma once
// What core's HTTP code asks of the system's HTTP library (libcurl, or WinHTTP on Windows),
// with the settings every request shares: user agent "Zelvin/1.0" unless the caller's
// headers name another, certificates verified (against Environment::ca_bundle alone when
// it is set), the system's proxy settings but never a proxy for loopback, at most 10
// redirects and only to https. Error texts are the library's description. Private to core.

#include <map>
#include <string>

#include "core/download_target.h"
#include "core/http.h"

namespace zelvin::core {

// The library's process-wide set-up, done once.
Result<void> http_library_ready();

// A whole response as it came: status, Content-Type (empty when none) and body bytes; or
// a response whose body was declared or sent past REPLY_BYTES_LIMIT, read no further.
struct RawResponse {
  long status = 0;
  std::string content_type;
  std::string bytes;
  bool too_big = false;  // then `bytes` is empty
};

// GET `url`, or POST `post_body` when given, reading the whole body within the request's
// time-out (Waits::http_request_limit unless the options set one) and up to
// REPLY_BYTES_LIMIT.
Result<RawResponse> perform_request(const std::string& url, const HttpRequestOptions& options,
                                    const std::string* post_body);

// GET `url` for download_file: the final response's status goes to target.begin() and
// each chunk of its body to target.write(); the transfer stops when either answers false.
// Bounded by Waits' connect limit and low-speed abort, with no whole-request cap.
Result<void> fetch_into(const std::string& url, const std::map<std::string, std::string>& headers,
                        DownloadTarget& target);

// The caller's value of a header, the name compared without letter case; nullptr if none.
const std::string* header_value(const std::map<std::string, std::string>& headers, const std::string& name);

}  // namespace zelvin::core
