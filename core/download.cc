// download_file: the body streams into a temporary file beside the destination, which is
// renamed into place only once the whole 2xx body is in it. Nothing is created before the
// final response's status is known to be 2xx, and a failure removes the temporary file, so
// a present destination always holds a complete download.

#include "core/download_target.h"
#include "core/http.h"
#include "core/http_backend.h"
#include "core/outside_text.h"

namespace zelvin::core {

Result<void> download_file(const std::string& url, const std::filesystem::path& dest,
                           const std::map<std::string, std::string>& headers) {
  if (Result<HttpClient> client = http_client(); !client) return fail(client.error());
  DownloadTarget target(url, dest);
  const Result<void> fetched = fetch_into(url, headers, target);
  if (target.failure()) return *target.failure();
  if (!fetched) {
    if (target.begun()) return fail("Erreur lecture: " + quoted_text(fetched.error()));
    return fail("Erreur téléchargement (" + quoted_text(url) + "): " + quoted_text(fetched.error()));
  }
  return target.finish();
}

}  // namespace zelvin::core
