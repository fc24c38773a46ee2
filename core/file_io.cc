#include "core/file_io.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace zelvin::core {

std::string errno_text(int error) { return std::generic_category().message(error); }

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

FileText read_file_text(const std::filesystem::path& path) {
  FileText result;
  std::FILE* file = open_file(path, "rb");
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

Result<void> write_all_and_close(std::FILE* file, const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int write_error = errno;
  const bool closed = std::fclose(file) == 0;  // a full disk may show only here
  if (written && closed) return {};
  return fail(errno_text(written ? errno : write_error));
}

}  // namespace

Result<void> write_file_text(const std::filesystem::path& path, const std::string& text) {
  std::FILE* file = open_file(path, "wb");
  if (!file) return fail(errno_text(errno));
  return write_all_and_close(file, text);
}

std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  std::filesystem::path name = ".";
  name += path.filename();
  name += std::string(".") + suffix + ".tmp";
  return path.parent_path() / name;
}

Result<void> replace_file_text(const std::filesystem::path& path, const std::string& text) {
  const std::filesystem::path temp = temporary_sibling(path);
  std::FILE* file = open_file(temp, "wbx");
  if (!file) return fail(errno_text(errno));
  Result<void> written = write_all_and_close(file, text);
  std::error_code ec;
  if (written) {
    std::filesystem::rename(temp, path, ec);
    if (!ec) return {};
    written = fail(ec.message());
  }
  std::filesystem::remove(temp, ec);
  return written;
}

}  // namespace zelvin::core
