/*
 * Answers with a constant on POSIX builds, without probing anything.
 */
#include "tests/support/under_wine.h"

namespace zelvin::testkit {

bool under_wine() { return false; }

}  // namespace zelvin::testkit
