#pragma once
// The three page files carried inside the program. Each is stored as one Brotli stream made
// when the program is built and decompressed when it is served.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelvin::shell {

struct EmbeddedFile {
  std::string_view key;  // "/index.html"
  const unsigned char* stored;
  std::size_t stored_size;
  std::size_t plain_size;
};

std::span<const EmbeddedFile> embedded_page_files();

// The plain bytes of the file with exactly this key, nothing for any other key.
std::optional<std::string> read_page_file(std::span<const EmbeddedFile> files, std::string_view key);
inline std::optional<std::string> read_page_file(std::string_view key) {
  return read_page_file(embedded_page_files(), key);
}

// The Content-Type of a page file by its extension ("text/html; charset=utf-8").
std::string_view content_type_for(std::string_view key);

// Filled in by the generated source.
extern const EmbeddedFile EMBEDDED_PAGE_FILES[];
extern const std::size_t EMBEDDED_PAGE_FILE_COUNT;

}  // namespace zelvin::shell
