// download_file: the body streams into a temporary file beside the destination, which is
// renamed into place only once the whole 2xx body is in it. Nothing is created before the
// final response's status is known to be 2xx, and a failure removes the temporary file, so
// a present destination always holds a complete download.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/curl_easy.h"
#include "core/environment.h"
#include "core/file_io.h"
#include "core/http.h"
#include "core/server_paths.h"

namespace zelvin::core {

namespace {

struct Download {
  std::string url;
  std::filesystem::path dest;
  std::filesystem::path temp;
  std::FILE* file = nullptr;

  // The response whose head is being read: its status and whether it names a new place.
  long block_status = 0;
  bool block_has_location = false;

  bool head_done = false;        // the final response's head has arrived (2xx or not)
  std::optional<Error> failure;  // why a callback stopped the transfer

  ~Download() { discard(); }

  void discard() {
    if (file) std::fclose(file);
    file = nullptr;
    if (!temp.empty()) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      temp.clear();
    }
  }

  // The final response's head: check the status, then make the folder and the file.
  bool begin_body(long status) {
    head_done = true;
    if (status < 200 || status > 299) {
      failure = fail("HTTP " + std::to_string(status) + " " + reason_phrase(status) + " pour " + url);
      return false;
    }
    std::error_code ec;
    if (const auto parent = dest.parent_path(); !parent.empty()) {
      std::filesystem::create_directories(parent, ec);
      if (ec) {
        failure = fail("Erreur dossier: " + ec.message());
        return false;
      }
    }
    temp = temporary_sibling(dest);
    file = open_file(temp, "wbx");
    if (!file) {
      failure = fail("Erreur création fichier: " + errno_text(errno));
      temp.clear();
      return false;
    }
    return true;
  }
};

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char p, char t) { return std::tolower(static_cast<unsigned char>(t)) == p; });
}

// Header lines of every response, redirects included. A response with a 1xx status, or a
// 3xx one with a Location that libcurl goes on to follow, is not the final one.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* context) {
  auto& d = *static_cast<Download*>(context);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (d.head_done) return length;  // trailers
  if (starts_with_nocase(line, "http/")) {
    const std::size_t space = line.find(' ');
    d.block_status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    d.block_has_location = false;
  } else if (starts_with_nocase(line, "location:")) {
    std::string_view value = line.substr(9);
    d.block_has_location = value.find_first_not_of(" \t") != std::string_view::npos;
  } else if (line.empty()) {
    const bool interim = d.block_status >= 100 && d.block_status < 200;
    const bool redirect = d.block_status >= 300 && d.block_status < 400 && d.block_has_location;
    if (!interim && !redirect && !d.begin_body(d.block_status)) return 0;
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* context) {
  auto& d = *static_cast<Download*>(context);
  const std::size_t length = size * count;
  if (!d.file) return 0;
  if (std::fwrite(data, 1, length, d.file) != length) {
    d.failure = fail("Erreur écriture: " + errno_text(errno));
    return 0;
  }
  return length;
}

long whole_seconds_at_least_one(Millis span) { return std::max<long>(1, static_cast<long>((span.count() + 999) / 1000)); }

}  // namespace

Result<void> download_file(const std::string& url, const std::filesystem::path& dest,
                           const std::map<std::string, std::string>& headers) {
  if (Result<HttpClient> client = http_client(); !client) return fail(client.error());
  Result<CurlEasy> easy = CurlEasy::make(url, headers);
  if (!easy) return fail("Erreur téléchargement (" + url + "): " + easy.error());

  Download d;
  d.url = url;
  d.dest = dest;
  const Waits& waits = environment().waits;
  CURL* h = easy->get();
  const bool set =
      curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, static_cast<long>(waits.download_connect_limit.count()))) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(waits.download_low_speed_bytes)) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, whole_seconds_at_least_one(waits.download_low_speed_window)) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_HEADERDATA, &d) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &d) == CURLE_OK;
  if (!set) return fail("Erreur téléchargement (" + url + "): libcurl refuse un réglage de la requête");

  const CURLcode code = curl_easy_perform(h);
  if (d.failure) return *d.failure;
  if (code != CURLE_OK) {
    if (d.head_done) return fail("Erreur lecture: " + easy->describe(code));
    return fail("Erreur téléchargement (" + url + "): " + easy->describe(code));
  }
  if (!d.head_done) {
    // No head reached the callback (nothing should do that, but the status still decides).
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (!d.begin_body(status)) return *d.failure;
  }

  std::FILE* file = d.file;
  d.file = nullptr;
  if (std::fclose(file) != 0) return fail("Erreur écriture: " + errno_text(errno));
  std::error_code ec;
  std::filesystem::rename(d.temp, dest, ec);
  if (ec) return fail("Erreur création fichier: " + ec.message());
  d.temp.clear();
  return {};
}

}  // namespace zelvin::core
