// core's HTTP on libcurl: whole-body requests and streamed downloads.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "core/curl_easy.h"
#include "core/environment.h"
#include "core/http_backend.h"

namespace zelvin::core {

namespace {

// A whole body as it arrives, up to REPLY_BYTES_LIMIT.
struct Collected {
  CURL* handle = nullptr;
  RawResponse* response = nullptr;
};

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* context) {
  auto& c = *static_cast<Collected*>(context);
  std::string& bytes = c.response->bytes;
  const std::size_t length = size * count;
  if (length > REPLY_BYTES_LIMIT - bytes.size()) {
    c.response->too_big = true;
    return 0;  // ends the transfer
  }
  if (bytes.empty()) {
    curl_off_t declared = -1;
    if (curl_easy_getinfo(c.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK && declared > 0 &&
        static_cast<unsigned long long>(declared) <= REPLY_BYTES_LIMIT) {
      bytes.reserve(static_cast<std::size_t>(declared));
    }
  }
  bytes.append(data, length);
  return length;
}

// The transfer of one download: the response whose head is being read, and the target.
struct Transfer {
  DownloadTarget* target = nullptr;
  long block_status = 0;
  bool block_has_location = false;
  bool head_done = false;  // the final response's head has arrived (2xx or not)
};

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char p, char t) { return std::tolower(static_cast<unsigned char>(t)) == p; });
}

// Header lines of every response, redirects included. A response with a 1xx status, or a
// 3xx one with a Location that libcurl goes on to follow, is not the final one.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* context) {
  auto& t = *static_cast<Transfer*>(context);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (t.head_done) return length;  // trailers
  if (starts_with_nocase(line, "http/")) {
    const std::size_t space = line.find(' ');
    t.block_status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    t.block_has_location = false;
  } else if (starts_with_nocase(line, "location:")) {
    std::string_view value = line.substr(9);
    t.block_has_location = value.find_first_not_of(" \t") != std::string_view::npos;
  } else if (line.empty()) {
    const bool interim = t.block_status >= 100 && t.block_status < 200;
    const bool redirect = t.block_status >= 300 && t.block_status < 400 && t.block_has_location;
    if (!interim && !redirect) {
      t.head_done = true;
      if (!t.target->begin(t.block_status)) return 0;
    }
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* context) {
  auto& t = *static_cast<Transfer*>(context);
  const std::size_t length = size * count;
  return t.target->write(data, length) ? length : 0;
}

long whole_seconds_at_least_one(Millis span) { return std::max<long>(1, static_cast<long>((span.count() + 999) / 1000)); }

}  // namespace

Result<void> http_library_ready() { return curl_ready(); }

Result<RawResponse> perform_request(const std::string& url, const HttpRequestOptions& options,
                                    const std::string* post_body) {
  Result<CurlEasy> easy = CurlEasy::make(url, options.headers);
  if (!easy) return fail(easy.error());
  CURL* h = easy->get();
  const long limit_ms = static_cast<long>(options.timeout.value_or(environment().waits.http_request_limit).count());
  RawResponse response;
  Collected collected{h, &response};
  // A declared length past the limit fails before any byte of the body is read.
  bool set = curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, std::max(limit_ms, 1L)) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(REPLY_BYTES_LIMIT)) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_WRITEDATA, &collected) == CURLE_OK;
  if (set && !options.follow_redirects) set = curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  if (set && post_body) {
    set = curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size())) == CURLE_OK &&
          curl_easy_setopt(h, CURLOPT_POSTFIELDS, post_body->c_str()) == CURLE_OK;
  }
  if (!set) return fail("libcurl refuse un réglage de la requête");
  const CURLcode code = curl_easy_perform(h);
  if (response.too_big || code == CURLE_FILESIZE_EXCEEDED) {
    RawResponse refused;
    refused.too_big = true;
    return refused;
  }
  if (code != CURLE_OK) return fail(easy->describe(code));

  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  char* content_type = nullptr;
  curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type);
  if (content_type) response.content_type = content_type;
  return response;
}

Result<void> fetch_into(const std::string& url, const std::map<std::string, std::string>& headers,
                        DownloadTarget& target) {
  Result<CurlEasy> easy = CurlEasy::make(url, headers);
  if (!easy) return fail(easy.error());
  Transfer t;
  t.target = &target;
  const Waits& waits = environment().waits;
  CURL* h = easy->get();
  const bool set =
      curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, static_cast<long>(waits.download_connect_limit.count()))) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(waits.download_low_speed_bytes)) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, whole_seconds_at_least_one(waits.download_low_speed_window)) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &t) == CURLE_OK;
  if (!set) return fail("libcurl refuse un réglage de la requête");

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) return fail(easy->describe(code));
  if (!t.head_done) {
    // No head reached the callback (nothing should do that, but the status still decides).
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    target.begin(status);
  }
  return {};
}

}  // namespace zelvin::core
