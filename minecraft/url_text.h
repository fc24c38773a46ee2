#pragma once
// A text placed as one segment of a request path: versions come from the page, and an
// old Fabric version holds spaces; neither may turn into more than one segment.

#include <string>
#include <string_view>

namespace zelvin::minecraft {

inline std::string url_segment(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '~' || c == '+' || (c == '.' && text != "." && text != "..");
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace zelvin::minecraft
