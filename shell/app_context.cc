#include "shell/app_context.h"

#include "shell/app_icon.h"
#include "shell/injected_scripts.h"

namespace zelvin::shell {

AppContext generated_context(std::span<const EmbeddedFile> page_files, std::string_view transport) {
  AppContext context;
  context.page_files = page_files;
  context.icon_rgba = app_icon_rgba();
  context.scripts.push_back(core_interface_script(transport));
  return context;
}

}  // namespace zelvin::shell
