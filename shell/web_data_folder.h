#pragma once
// Where the web view keeps the page's local storage and its cache: fixed folders of the
// user, so that what the page stores persists from one run to the next.

#include <filesystem>

namespace zelvin::shell {

// $XDG_DATA_HOME/zelvin, or ~/.local/share/zelvin. Windows: %LOCALAPPDATA%\zelvin, or
// AppData\Local\zelvin in the home folder.
std::filesystem::path web_data_folder();
// $XDG_CACHE_HOME/zelvin, or ~/.cache/zelvin. Windows: the data folder, where the web view
// keeps its cache.
std::filesystem::path web_cache_folder();

}  // namespace zelvin::shell
