#pragma once
// The commands that list, create, rename, delete and annotate servers, one file each:
// list_servers.cc, create_server.cc, rename_server.cc, delete_server.cc,
// update_server_meta.cc.

#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::app {

// Every server's record, its status brought up to date. Never fails.
json list_servers();

// "success:" followed by the server folder's path, once the install has ended.
Result<std::string> create_server(const json& config);

// "ok".
Result<std::string> rename_server(const std::string& old_name, const std::string& new_name);

// "Serveur \"{}\" supprimé.", after the server was stopped.
Result<std::string> delete_server(const std::string& name);

// "ok"; rebuilds start.bat when `updates` holds "ram".
Result<std::string> update_server_meta(const std::string& name, const json& updates);

}  // namespace zelvin::app
