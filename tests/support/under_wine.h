#pragma once

namespace zelvin::testkit {

// True when this Windows program runs under wine; false everywhere else.
bool under_wine();

}  // namespace zelvin::testkit
