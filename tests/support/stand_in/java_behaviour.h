#pragma once
// java.exe as Zelvin runs it (tests/support/java_stand_in.h).

#include <string>
#include <vector>

namespace zelvin::standin {

int run_java(const std::vector<std::string>& args, const std::string& version, bool version_on_stdout);

}  // namespace zelvin::standin
