#pragma once
// One operation on WinHTTP: a session of its own (user agent, the system's automatic proxy
// settings), then one request per hop, redirects followed by hand so that only https ones
// are, at most 10. Private to core's WinHTTP files.

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"

namespace zelvin::core::winhttp {

// Closes a WinHTTP handle when released.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HINTERNET h) : h_(h) {}
  Handle(Handle&& other) noexcept : h_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~Handle() { reset(); }
  HINTERNET get() const { return h_; }
  HINTERNET release() {
    HINTERNET h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(HINTERNET h = nullptr) {
    if (h_) ::WinHttpCloseHandle(h_);
    h_ = h;
  }

 private:
  HINTERNET h_ = nullptr;
};

// WinHTTP's (or the system's) description of an error code.
std::string error_text(DWORD err);

class Exchange {
 public:
  // The time each step may take: name resolution and connection, then sending and each
  // wait for the response or a part of the body.
  struct Limits {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds receive;
  };

  // `headers` are sent with every hop (Authorization and Cookie only to the first host);
  // a User-Agent among them replaces ours.
  static Result<Exchange> open(const std::map<std::string, std::string>& headers);

  // Sends a GET of `url` (or a POST of `post_body`) and reads the final response's head.
  // With a deadline, every hop shares it: a hop's limits are cut to the time left, and no
  // hop starts once it has passed.
  Result<void> send(const std::string& url, const std::string* post_body, bool follow_redirects, Limits limits,
                    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

  long status() const { return status_; }
  std::string content_type() const;
  // The declared Content-Length of a body that is not chunked; nothing when none.
  std::optional<unsigned long long> content_length() const;

  // Waits at most `limit` for a part of the body, and reads it; 0 at its end.
  Result<std::size_t> read(char* buffer, std::size_t size, std::chrono::milliseconds limit);

  Exchange(Exchange&&) noexcept;
  Exchange& operator=(Exchange&&) noexcept;
  ~Exchange();

  struct Hop;

 private:
  Exchange() = default;
  Result<void> send_hop(const std::string& url, const std::string& method, const std::string* body, Limits limits);
  std::optional<std::wstring> header(DWORD query) const;

  Handle session_;
  std::map<std::string, std::string> headers_;
  std::unique_ptr<Hop> hop_;
  std::string first_host_;  // lower-cased: Authorization and Cookie go to it only
  long status_ = 0;
};

}  // namespace zelvin::core::winhttp
