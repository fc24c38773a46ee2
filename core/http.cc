#include "core/http.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/http_backend.h"
#include "core/outside_text.h"
#include "platform/text.h"

namespace zelvin::core {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The charset parameter of a Content-Type value, lower-cased; empty when none.
std::string declared_charset(const std::string& content_type) {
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

// Valid UTF-8 is kept as it came, not copied: a body may be tens of MiB.
std::string decode_body(std::string&& bytes, const std::string& content_type) {
  const std::string charset = declared_charset(content_type);
  if (charset == "iso-8859-1" || charset == "iso8859-1" || charset == "iso_8859-1" || charset == "latin1" ||
      charset == "latin-1" || charset == "l1") {
    return latin1_to_utf8(bytes);
  }
  if (platform::is_valid_utf8(bytes)) return std::move(bytes);
  return platform::decode_utf8_lossy(bytes);
}

Result<HttpResponse> perform(const std::string& url, const HttpRequestOptions& options, const std::string* post_body) {
  Result<RawResponse> raw = perform_request(url, options, post_body);
  // The client's description may quote the link or a redirect's target.
  if (!raw) return fail(quoted_text(raw.error()));
  if (raw->too_big) {
    return fail("Réponse trop grande (plus de " + std::to_string(REPLY_BYTES_LIMIT >> 20) + " Mo) : " + quoted_text(url));
  }
  HttpResponse response;
  response.status = raw->status;
  response.reason = reason_phrase(raw->status);
  response.body = decode_body(std::move(raw->bytes), raw->content_type);
  return response;
}

Result<HttpClient::JsonReply> json_reply(Result<HttpResponse> response) {
  if (!response) return fail(response.error());
  HttpClient::JsonReply reply;
  reply.status = response->status;
  try {
    reply.value = json::parse(response->body);
  } catch (const json::exception& e) {
    reply.parse_error = json_error_text(e);
  }
  return reply;
}

}  // namespace

const std::string* header_value(const std::map<std::string, std::string>& headers, const std::string& name) {
  const std::string wanted = lower(name);
  for (const auto& [key, value] : headers) {
    if (lower(key) == wanted) return &value;
  }
  return nullptr;
}

Result<HttpClient> http_client() {
  if (Result<void> ready = http_library_ready(); !ready) return fail("Erreur client HTTP: " + ready.error());
  return HttpClient{};
}

Result<HttpResponse> HttpClient::get(const std::string& url, const HttpRequestOptions& options) const {
  return perform(url, options, nullptr);
}

Result<HttpClient::JsonReply> HttpClient::get_json(const std::string& url, const HttpRequestOptions& options) const {
  return json_reply(get(url, options));
}

Result<HttpClient::JsonReply> HttpClient::post_json(const std::string& url, const json& body,
                                                    const HttpRequestOptions& options) const {
  HttpRequestOptions with_type = options;
  if (!header_value(with_type.headers, "Content-Type")) with_type.headers["Content-Type"] = "application/json";
  const std::string text = render_compact(body);
  return json_reply(perform(url, with_type, &text));
}

}  // namespace zelvin::core
