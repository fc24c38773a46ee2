// For a build whose HTTP client is left out (cmake/zelvin_win32.cmake's pending list): the
// client's functions answer that no request can be made, so that tests of the layers above
// link and run; the tests that need HTTP are skipped there (testkit::HTTP_AVAILABLE).
#include "core/http.h"

namespace zelvin::core {

namespace {
constexpr const char* NO_CLIENT = "pas de client HTTP dans cette version";
}

Result<HttpClient> http_client() { return fail(std::string("Erreur client HTTP: ") + NO_CLIENT); }

Result<HttpResponse> HttpClient::get(const std::string&, const HttpRequestOptions&) const { return fail(NO_CLIENT); }

Result<HttpClient::JsonReply> HttpClient::get_json(const std::string&, const HttpRequestOptions&) const {
  return fail(NO_CLIENT);
}

Result<HttpClient::JsonReply> HttpClient::post_json(const std::string&, const json&, const HttpRequestOptions&) const {
  return fail(NO_CLIENT);
}

Result<void> download_file(const std::string& url, const std::filesystem::path&, const std::map<std::string, std::string>&) {
  return fail("Erreur téléchargement (" + url + "): " + NO_CLIENT);
}

}  // namespace zelvin::core
