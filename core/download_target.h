#pragma once
// Where download_file puts a body: a temporary file beside the destination, made only once
// the final response's status is known to be 2xx, and renamed into place only after the
// whole body is in it. Shared by the HTTP libraries' download code; private to core.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/result.h"

namespace zelvin::core {

class DownloadTarget {
 public:
  DownloadTarget(std::string url, std::filesystem::path dest);
  ~DownloadTarget();  // removes a temporary file that was not renamed into place
  DownloadTarget(const DownloadTarget&) = delete;
  DownloadTarget& operator=(const DownloadTarget&) = delete;

  // The final response's status (after redirects). Outside 2xx: "HTTP {} pour {}"; else
  // the folder and the temporary file are made. False when the transfer must stop.
  bool begin(long status);
  // One chunk of the body, written whole. False when the transfer must stop.
  bool write(const char* data, std::size_t size);

  bool begun() const { return begun_; }
  // Why begin() or write() asked to stop.
  const std::optional<Error>& failure() const { return failure_; }
  // After the whole body: closes the file and renames it into place.
  Result<void> finish();

 private:
  void discard();

  std::string url_;
  std::filesystem::path dest_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  bool begun_ = false;
  std::optional<Error> failure_;
};

// Runs `visit` with the names of the temporary files that downloads of this process hold
// now; no download names a new one while it runs.
void with_held_temporaries(const std::function<void(const std::set<std::filesystem::path>&)>& visit);

}  // namespace zelvin::core
