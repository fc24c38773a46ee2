#include "core/download_target.h"

#include <cerrno>
#include <mutex>
#include <system_error>

#include "core/file_io.h"
#include "core/http.h"
#include "core/outside_text.h"
#include "platform/open_file.h"

namespace zelvin::core {

namespace {

struct HeldTemporaries {
  std::mutex mutex;
  std::set<std::filesystem::path> paths;  // file names: each has a random part of its own
};

// Never destroyed: a download may still run on its thread while the program ends.
HeldTemporaries& held() {
  static auto* state = new HeldTemporaries();
  return *state;
}

void hold(const std::filesystem::path& temp) {
  std::lock_guard lock(held().mutex);
  held().paths.insert(temp.filename());
}

void release(const std::filesystem::path& temp) {
  std::lock_guard lock(held().mutex);
  held().paths.erase(temp.filename());
}

}  // namespace

void with_held_temporaries(const std::function<void(const std::set<std::filesystem::path>&)>& visit) {
  std::lock_guard lock(held().mutex);
  visit(held().paths);
}

DownloadTarget::DownloadTarget(std::string url, std::filesystem::path dest)
    : url_(std::move(url)), dest_(std::move(dest)) {}

DownloadTarget::~DownloadTarget() { discard(); }

void DownloadTarget::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) {
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    release(temp_);
    temp_.clear();
  }
}

bool DownloadTarget::begin(long status) {
  begun_ = true;
  if (status < 200 || status > 299) {
    failure_ = fail("HTTP " + std::to_string(status) + " " + reason_phrase(status) + " pour " + quoted_text(url_));
    return false;
  }
  std::error_code ec;
  if (const auto parent = dest_.parent_path(); !parent.empty()) {
    std::filesystem::create_directories(parent, ec);
    if (ec) {
      failure_ = fail("Erreur dossier: " + ec.message());
      return false;
    }
  }
  // Held before it exists: the start-up sweep never takes it for a leftover.
  temp_ = temporary_sibling(dest_);
  hold(temp_);
  file_ = platform::open_file(temp_, "wbx");
  if (!file_) {
    failure_ = fail("Erreur création fichier: " + errno_text(errno));
    release(temp_);
    temp_.clear();
    return false;
  }
  // Unbuffered: every chunk is on disk before the next one is awaited.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

bool DownloadTarget::write(const char* data, std::size_t size) {
  if (!file_) return false;
  if (std::fwrite(data, 1, size, file_) != size) {
    failure_ = fail("Erreur écriture: " + errno_text(errno));
    return false;
  }
  return true;
}

Result<void> DownloadTarget::finish() {
  if (failure_) return *failure_;
  if (!file_) return fail("Erreur écriture: aucun fichier ouvert");
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) return fail("Erreur écriture: " + errno_text(errno));
  std::error_code ec;
  std::filesystem::rename(temp_, dest_, ec);
  if (ec) return fail("Erreur création fichier: " + ec.message());
  release(temp_);
  temp_.clear();
  return {};
}

}  // namespace zelvin::core
