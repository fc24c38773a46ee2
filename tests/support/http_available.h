#pragma once

namespace zelvin::testkit {

// False in a build whose HTTP client is left out: tests that need one skip there.
#ifdef ZELVIN_TEST_NO_HTTP
inline constexpr bool HTTP_AVAILABLE = false;
#else
inline constexpr bool HTTP_AVAILABLE = true;
#endif

}  // namespace zelvin::testkit
