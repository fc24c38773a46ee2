#include "drive/compose_file.h"

#include <optional>

#include "core/environment.h"
#include "drive/compose_values.h"

namespace zelvin::drive {
namespace {

Result<std::string> item(std::string_view key, std::string_view value, const char* field) {
  std::optional<std::string> text = compose_environment_item(key, value);
  if (!text) {
    return fail(std::string(field) + " du drive ne peut contenir ni retour à la ligne ni caractère de contrôle.");
  }
  return "      - " + *text + "\n";
}

}  // namespace

std::string container_suffix(std::string_view name) {
  std::string suffix;
  for (std::size_t at = 0; at < name.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(name[at]);
    if (c >= 'A' && c <= 'Z') {
      suffix += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      suffix += static_cast<char>(c);
    } else {
      suffix += '_';
      // The continuation bytes of a non-ASCII character belong to the same '_'.
      while (c >= 0x80 && at + 1 < name.size() && (static_cast<unsigned char>(name[at + 1]) & 0xC0) == 0x80) ++at;
    }
  }
  return suffix;
}

Result<std::string> compose_yaml(std::string_view name, std::string_view admin_user, std::string_view admin_password) {
  if (admin_password.empty()) return fail(EMPTY_ADMIN_PASSWORD);
  const char* password_field = "Le mot de passe admin";
  Result<std::string> root_password = item("MYSQL_ROOT_PASSWORD", admin_password, password_field);
  if (!root_password) return root_password;
  Result<std::string> db_password = item("MYSQL_PASSWORD", admin_password, password_field);
  if (!db_password) return db_password;
  Result<std::string> user = item("NEXTCLOUD_ADMIN_USER", admin_user, "Le nom admin");
  if (!user) return user;
  Result<std::string> password = item("NEXTCLOUD_ADMIN_PASSWORD", admin_password, password_field);
  if (!password) return password;

  // No OVERWRITEPROTOCOL=https: it makes Nextcloud build https:// links, which break the
  // drive's own plain-HTTP address on this machine.
  std::string text =
      "version: '3.8'\n"
      "\n"
      "services:\n"
      "  db:\n"
      "    image: mariadb:10.11\n"
      "    restart: unless-stopped\n"
      "    command: --transaction-isolation=READ-COMMITTED --log-bin=binlog --binlog-format=ROW\n"
      "    volumes:\n"
      "      - ./db:/var/lib/mysql\n"
      "    environment:\n";
  text += *root_password;
  text += *db_password;
  text +=
      "      - MYSQL_DATABASE=nextcloud\n"
      "      - MYSQL_USER=nextcloud\n"
      "\n"
      "  app:\n"
      "    image: nextcloud:latest\n"
      "    restart: unless-stopped\n"
      "    ports:\n"
      "      - \"" +
      std::to_string(core::environment().ports.drive_web) +
      ":80\"\n"
      "    links:\n"
      "      - db\n"
      "    volumes:\n"
      "      - ./data:/var/www/html\n"
      "    environment:\n"
      "      - MYSQL_HOST=db\n";
  text += *db_password;
  text +=
      "      - MYSQL_DATABASE=nextcloud\n"
      "      - MYSQL_USER=nextcloud\n";
  text += *user;
  text += *password;
  text +=
      "      - NEXTCLOUD_TRUSTED_DOMAINS=*\n"
      "    container_name: zelvin_nextcloud_" +
      container_suffix(name) +
      "\n"
      "    depends_on:\n"
      "      - db\n";
  return text;
}

}  // namespace zelvin::drive
