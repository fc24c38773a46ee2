#pragma once
#include <string>

namespace zelvin::testhost {

// 32 random hex digits, new for every run.
std::string new_access_token();

}  // namespace zelvin::testhost
