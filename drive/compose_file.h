#pragma once
// docker-compose.yml of the drive: a MariaDB database and the Nextcloud service.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace zelvin::drive {

inline constexpr const char* COMPOSE_FILE = "docker-compose.yml";
inline constexpr const char* EMPTY_ADMIN_PASSWORD =
    "Le mot de passe admin du drive ne peut pas être vide.";

// The server name made fit for a container name: ASCII letters lower-cased, ASCII digits
// kept, every other character (each non-ASCII character counting once) one '_'.
std::string container_suffix(std::string_view name);

// The whole file, every line ending in a line feed. The administrator name and password are
// written as compose_environment_item writes them. Refused with a French text: an empty
// password (the database doesn't start without one) and a value that can't be written.
Result<std::string> compose_yaml(std::string_view name, std::string_view admin_user, std::string_view admin_password);

}  // namespace zelvin::drive
