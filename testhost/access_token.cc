#include "testhost/access_token.h"

#include <random>

namespace zelvin::testhost {

std::string new_access_token() {
  std::random_device source;  // the system's random source (/dev/urandom here)
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t word = source();
    for (int j = 0; j < 8; ++j, word >>= 4) token.push_back(digits[word & 0xF]);
  }
  return token;
}

}  // namespace zelvin::testhost
