#include "core/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <system_error>

#include "core/cut_points.h"
#include "core/download_target.h"
#include "platform/file_access.h"
#include "platform/open_file.h"
#include "platform/replace_file.h"
#include "platform/text.h"
#include "platform/utf8_path.h"

namespace zelvin::core {

std::string errno_text(int error) { return std::generic_category().message(error); }

FileText read_file_text(const std::filesystem::path& path) {
  FileText result;
  std::FILE* file = platform::open_file(path, "rb");
  if (!file) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) result.outcome = FileText::Outcome::Missing;
    result.error = errno_text(error);
    return result;
  }
  char buffer[16 * 1024];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) result.text.append(buffer, got);
  const bool failed = std::ferror(file);
  const int error = errno;
  std::fclose(file);
  if (failed) {
    result.text.clear();
    result.error = errno_text(error);
    return result;
  }
  result.outcome = FileText::Outcome::Read;
  return result;
}

namespace {

// `finish`: what is done to the file once its text is in it, before it goes to the disk.
Result<void> write_all_and_close(std::FILE* file, const std::string& text, const std::function<bool(std::FILE*)>& finish) {
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && finish(file) &&
                       platform::flush_to_disk(file);
  const int write_error = errno;
  const bool closed = std::fclose(file) == 0;  // a full disk may show only here
  if (written && closed) return {};
  return fail(errno_text(written ? errno : write_error));
}

}  // namespace

Result<void> write_batch_file(const std::filesystem::path& path, const std::string& text) {
  const std::optional<std::string> bytes = platform::batch_file_bytes(text);
  if (!bytes) return fail("un caractère de ce texte ne peut pas être lu par l'invite de commandes (cmd)");
  return write_file_text(path, *bytes);
}

std::string random_name_part() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
  return digits;
}

std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
  std::filesystem::path name = ".";
  name += path.filename();
  name += ".";
  name += random_name_part();
  name += ".tmp";
  return path.parent_path() / name;
}

namespace {

// The <name> of ".<name>.<16 hex digits>.tmp", or nothing for a name not of that form.
std::optional<std::string_view> temporary_for(std::string_view name) {
  constexpr std::string_view suffix = ".tmp";
  constexpr std::size_t random_size = 16;
  if (name.size() < 3 + random_size + suffix.size() || !name.starts_with('.') || !name.ends_with(suffix)) {
    return std::nullopt;
  }
  const std::size_t random_at = name.size() - suffix.size() - random_size;
  const std::string_view random = name.substr(random_at, random_size);
  if (random.find_first_not_of("0123456789abcdef") != std::string_view::npos || name[random_at - 1] != '.') {
    return std::nullopt;
  }
  return name.substr(1, random_at - 2);
}

// `held`: the temporary files (names) that are not to be removed.
void remove_temporaries(const std::filesystem::path& folder, const FileNames& of,
                        const std::set<std::filesystem::path>& held = {}) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path name = it->path().filename();
    const std::string text = platform::path_utf8(name);
    const std::optional<std::string_view> target = temporary_for(text);
    if (!target || !of(*target) || held.contains(name)) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace

FileNames any_of_names(std::vector<std::string> names) {
  return [names = std::move(names)](std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
}

void remove_temporary_siblings(const std::filesystem::path& path) {
  const std::string of = platform::path_utf8(path.filename());
  remove_temporaries(path.parent_path(), [&](std::string_view name) { return name == of; });
}

void remove_temporary_files(const std::filesystem::path& folder, const FileNames& of) {
  with_held_temporaries([&](const std::set<std::filesystem::path>& held) { remove_temporaries(folder, of, held); });
}

namespace {

// Through the file itself, for a folder in which no new file can be made: a kill now can
// leave it cut short, as every write did before files were replaced whole. A full disk
// can't: the room for the new text is taken before the old one is touched.
Result<void> write_in_place(const std::filesystem::path& file, const std::string& text) {
  std::FILE* out = platform::open_to_rewrite(file, text.size());
  if (!out) return fail(errno_text(errno));
  reach(CutPoint::file_opened);
  return write_all_and_close(out, text, platform::end_file_here);
}

}  // namespace

Result<void> write_file_text(const std::filesystem::path& path, const std::string& text) {
  // A link stays a link: the file it points to is the one replaced, beside itself.
  const std::filesystem::path file = platform::followed_links(path);
  const platform::WriteAccess access = platform::write_access(file);
  // A file that can't be written in place isn't replaced either: a read-only one stays so.
  if (access.error != 0 && access.error != ENOENT) return fail(errno_text(access.error));
  const std::filesystem::path temp = temporary_sibling(file);
  std::FILE* out = platform::create_new_file(temp, access.permissions);
  if (!out) {
    const int error = errno;
    const bool folder_refused = error == EACCES || error == EPERM;
    if (access.error == 0 && folder_refused) return write_in_place(file, text);
    return fail(errno_text(error));
  }
  reach(CutPoint::file_opened);
  Result<void> written =
      write_all_and_close(out, text, [&](std::FILE* file) { return platform::give_permissions(file, access.permissions); });
  std::error_code ec;
  if (written) {
    ec = platform::replace_by_rename(temp, file);
    if (!ec) {
      reach(CutPoint::file_replaced);
      return {};
    }
    written = fail(ec.message());
  }
  std::filesystem::remove(temp, ec);
  return written;
}

}  // namespace zelvin::core
