#pragma once
// A libcurl handle with the settings every request of the system shares (user agent,
// certificates, redirects, proxies). Private to core's HTTP files.

#include <curl/curl.h>

#include <map>
#include <memory>
#include <string>

#include "platform/result.h"

namespace zelvin::core {

// libcurl's process-wide set-up, done once; the error is libcurl's description.
Result<void> curl_ready();

class CurlEasy {
 public:
  // A handle for a GET of `url` with the shared settings and the caller's headers (a
  // caller's User-Agent replaces ours); a caller may turn it into a POST or stop it
  // following redirects before performing it.
  static Result<CurlEasy> make(const std::string& url, const std::map<std::string, std::string>& headers);

  CURL* get() const { return handle_.get(); }
  // libcurl's description of why perform() failed.
  std::string describe(CURLcode code) const;

 private:
  struct Cleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  std::unique_ptr<CURL, Cleanup> handle_;
  std::unique_ptr<curl_slist, Cleanup> headers_;
  std::unique_ptr<char[]> error_buffer_;
};

}  // namespace zelvin::core
