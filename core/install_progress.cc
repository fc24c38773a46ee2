#include "core/install_progress.h"

#include <mutex>

#include "core/clock.h"
#include "core/file_io.h"
#include "core/server_paths.h"
#include "platform/text.h"

namespace zelvin::core {

namespace {

std::mutex watcher_lock;
InstallProgressWatcher watcher;

}  // namespace

void watch_install_progress(InstallProgressWatcher next) {
  std::lock_guard lock(watcher_lock);
  watcher = std::move(next);
}

void write_install_progress(const std::filesystem::path& server_folder, std::uint8_t step, const std::string& msg) {
  {
    std::lock_guard lock(watcher_lock);
    if (watcher) watcher(server_folder, step, msg);
  }
  const json record = {{"msg", msg}, {"step", step}, {"ts", unix_now_secs()}};
  // Replaced whole: the page polls the record while installs rewrite it.
  (void)write_file_text(server_folder / PROGRESS_FILE, render_compact(record));
}

Result<json> get_install_progress(const std::string& name) {
  if (!is_plain_folder_name(name)) return json(nullptr);
  // A file that can't be opened (a name too long for the system, say) is no record, as a
  // missing one is.
  FileText file = read_file_text(server_dir(name) / PROGRESS_FILE);
  if (file.outcome != FileText::Outcome::Read) return json(nullptr);
  if (!platform::is_valid_utf8(file.text)) file.text.clear();
  return parse_json(file.text);
}

}  // namespace zelvin::core
