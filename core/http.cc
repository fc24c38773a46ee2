#include "core/http.h"

#include <algorithm>
#include <cctype>

#include "core/curl_easy.h"
#include "core/environment.h"
#include "platform/text.h"

namespace zelvin::core {

namespace {

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The charset parameter of a Content-Type value, lower-cased; empty when none.
std::string declared_charset(const char* content_type) {
  if (!content_type) return {};
  const std::string type = lower(content_type);
  const std::size_t at = type.find("charset=");
  if (at == std::string::npos) return {};
  std::string value = type.substr(at + 8);
  value = value.substr(0, value.find(';'));
  value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == '"' || c == ' ' || c == '\t'; }),
              value.end());
  return value;
}

std::string latin1_to_utf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const unsigned char c : bytes) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

std::string decode_body(const std::string& bytes, const char* content_type) {
  const std::string charset = declared_charset(content_type);
  if (charset == "iso-8859-1" || charset == "iso8859-1" || charset == "iso_8859-1" || charset == "latin1" ||
      charset == "latin-1" || charset == "l1") {
    return latin1_to_utf8(bytes);
  }
  return platform::decode_utf8_lossy(bytes);
}

}  // namespace

Result<HttpClient> http_client() {
  if (Result<void> ready = curl_ready(); !ready) return fail("Erreur client HTTP: " + ready.error());
  return HttpClient{};
}

namespace {

// One request with the shared settings; `post_body` set: a POST of it, else a GET.
Result<HttpResponse> perform(const std::string& url, const HttpRequestOptions& options, const std::string* post_body) {
  Result<CurlEasy> easy = CurlEasy::make(url, options.headers);
  if (!easy) return fail(easy.error());
  CURL* h = easy->get();
  const long limit_ms = static_cast<long>(options.timeout.value_or(environment().waits.http_request_limit).count());
  std::string bytes;
  bool set = curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, std::max(limit_ms, 1L)) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_WRITEDATA, &bytes) == CURLE_OK;
  if (set && !options.follow_redirects) set = curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  if (set && post_body) {
    set = curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size())) == CURLE_OK &&
          curl_easy_setopt(h, CURLOPT_POSTFIELDS, post_body->c_str()) == CURLE_OK;
  }
  if (!set) return fail("libcurl refuse un réglage de la requête");
  if (const CURLcode code = curl_easy_perform(h); code != CURLE_OK) return fail(easy->describe(code));

  HttpResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.reason = reason_phrase(response.status);
  char* content_type = nullptr;
  curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type);
  response.body = decode_body(bytes, content_type);
  return response;
}

Result<HttpClient::JsonReply> json_reply(Result<HttpResponse> response) {
  if (!response) return fail(response.error());
  HttpClient::JsonReply reply;
  reply.status = response->status;
  try {
    reply.value = json::parse(response->body);
  } catch (const json::exception& e) {
    reply.parse_error = e.what();
  }
  return reply;
}

bool has_header(const HttpRequestOptions& options, const std::string& name) {
  return std::any_of(options.headers.begin(), options.headers.end(),
                     [&](const auto& header) { return lower(header.first) == lower(name); });
}

}  // namespace

Result<HttpResponse> HttpClient::get(const std::string& url, const HttpRequestOptions& options) const {
  return perform(url, options, nullptr);
}

Result<HttpClient::JsonReply> HttpClient::get_json(const std::string& url, const HttpRequestOptions& options) const {
  return json_reply(get(url, options));
}

Result<HttpClient::JsonReply> HttpClient::post_json(const std::string& url, const json& body,
                                                    const HttpRequestOptions& options) const {
  HttpRequestOptions with_type = options;
  if (!has_header(with_type, "Content-Type")) with_type.headers["Content-Type"] = "application/json";
  const std::string text = render_compact(body);
  return json_reply(perform(url, with_type, &text));
}

}  // namespace zelvin::core
