#pragma once
// One call through the dispatcher, exactly as the window makes it, waited for.

#include <string>

#include "core/json_text.h"

namespace zelvin::testhost {

// {"ok":true,"value":V} or {"ok":false,"error":TEXT} in compact JSON, once the call has
// answered.
std::string invoke_and_wait(std::string name, json args);

}  // namespace zelvin::testhost
