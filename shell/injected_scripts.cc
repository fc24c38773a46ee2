#include "shell/injected_scripts.h"

namespace zelvin::shell {

std::string core_interface_script(std::string_view transport) {
  std::string script(CORE_INTERFACE_SOURCE);
  script += "(";
  script += transport;
  script += ");\n";
  return script;
}

std::string_view opener_click_script() { return OPENER_CLICK_SOURCE; }

}  // namespace zelvin::shell
