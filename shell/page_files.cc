#include "shell/page_files.h"

#include <brotli/decode.h>

namespace zelvin::shell {

std::span<const EmbeddedFile> embedded_page_files() {
  return {EMBEDDED_PAGE_FILES, EMBEDDED_PAGE_FILE_COUNT};
}

std::optional<std::string> read_page_file(std::span<const EmbeddedFile> files, std::string_view key) {
  for (const EmbeddedFile& file : files) {
    if (file.key != key) continue;
    std::string plain(file.plain_size, '\0');
    std::size_t size = plain.size();
    // The buffer is never empty: the decoder wants somewhere to write even for no bytes.
    if (plain.empty()) plain.resize(1);
    const BrotliDecoderResult result = BrotliDecoderDecompress(
        file.stored_size, file.stored, &size, reinterpret_cast<uint8_t*>(plain.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.plain_size) return std::nullopt;
    plain.resize(size);
    return plain;
  }
  return std::nullopt;
}

std::string_view content_type_for(std::string_view key) {
  struct Kind {
    std::string_view extension, type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
  };
  for (const Kind& kind : kinds) {
    if (key.ends_with(kind.extension)) return kind.type;
  }
  return "application/octet-stream";
}

}  // namespace zelvin::shell
