#include "drive/compose_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_root.h"

namespace zelvin {
namespace {

std::string expected_file(const std::string& password_line, const std::string& user_line, const std::string& suffix) {
  return "version: '3.8'\n"
         "\n"
         "services:\n"
         "  db:\n"
         "    image: mariadb:10.11\n"
         "    restart: unless-stopped\n"
         "    command: --transaction-isolation=READ-COMMITTED --log-bin=binlog --binlog-format=ROW\n"
         "    volumes:\n"
         "      - ./db:/var/lib/mysql\n"
         "    environment:\n"
         "      - MYSQL_ROOT_PASSWORD=" + password_line + "\n"
         "      - MYSQL_PASSWORD=" + password_line + "\n"
         "      - MYSQL_DATABASE=nextcloud\n"
         "      - MYSQL_USER=nextcloud\n"
         "\n"
         "  app:\n"
         "    image: nextcloud:latest\n"
         "    restart: unless-stopped\n"
         "    ports:\n"
         "      - \"8080:80\"\n"
         "    links:\n"
         "      - db\n"
         "    volumes:\n"
         "      - ./data:/var/www/html\n"
         "    environment:\n"
         "      - MYSQL_HOST=db\n"
         "      - MYSQL_PASSWORD=" + password_line + "\n"
         "      - MYSQL_DATABASE=nextcloud\n"
         "      - MYSQL_USER=nextcloud\n"
         "      - NEXTCLOUD_ADMIN_USER=" + user_line + "\n"
         "      - NEXTCLOUD_ADMIN_PASSWORD=" + password_line + "\n"
         "      - NEXTCLOUD_TRUSTED_DOMAINS=*\n"
         "    container_name: zelvin_nextcloud_" + suffix + "\n"
         "    depends_on:\n"
         "      - db\n";
}

TEST(ComposeFile, PlainValuesAreWrittenByteForByte) {
  testkit::TempRoot root;
  struct Case {
    const char* name;
    const char* user;
    const char* password;
  };
  for (const Case& c : {Case{"ZelvinDrive", "admin", "TrivonKalex590"}, Case{"Famille", "Jean-Marc_2", "a.b-C_9"},
                        Case{"x", "", "-"}}) {
    Result<std::string> text = drive::compose_yaml(c.name, c.user, c.password);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text, expected_file(c.password, c.user, drive::container_suffix(c.name)));
  }
}

TEST(ComposeFile, ContainerSuffixMapsEveryOtherCharacterToOneUnderscore) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ZelvinDrive", "zelvindrive"}, {"Mon-Drive.2", "mon_drive_2"}, {"\xC3\x89t\xC3\xA9", "_t_"},
      {"a b_c", "a_b_c"},             {"\xF0\x9F\x98\x80x", "_x"},   {"AZaz09", "azaz09"},
  };
  for (const auto& [name, suffix] : cases) EXPECT_EQ(drive::container_suffix(name), suffix) << name;
}

// The environment entries of both services in each file as YAML reads them (one reader
// run for all), then as Compose does: "$$" stands for one '$', and a '$' before a name or
// '{' would be replaced by a variable.
std::vector<json> read_back(const std::vector<std::string>& texts) {
  testkit::TempDir dir;
  platform::ProcessRequest request;
  request.program = PYTHON3;
  request.args = {"-c",
                  "import json, sys, yaml\n"
                  "for name in sys.argv[1:]:\n"
                  "    doc = yaml.safe_load(open(name, encoding='utf-8'))\n"
                  "    print(json.dumps({s: doc['services'][s]['environment'] for s in ('db', 'app')}))\n"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto file = dir.path() / (std::to_string(i) + ".yml");
    std::ofstream(file, std::ios::binary) << texts[i];
    request.args.push_back(file.string());
  }
  Result<platform::RunOutput> run = platform::run_to_completion(request);
  EXPECT_TRUE(run.ok());
  EXPECT_EQ(run->status.code, 0) << run->stderr_text;
  std::vector<json> files;
  std::istringstream lines(run->stdout_text);
  for (std::string line; std::getline(lines, line);) {
    json services = json::parse(line);
    for (auto& [service, entries] : services.items()) {
      for (json& entry : entries) {
        const std::string raw = entry.get<std::string>();
        std::string value;
        for (std::size_t i = 0; i < raw.size(); ++i) {
          if (raw[i] != '$') {
            value += raw[i];
            continue;
          }
          EXPECT_TRUE(i + 1 < raw.size() && raw[i + 1] == '$') << "Compose would interpolate: " << raw;
          value += '$';
          ++i;
        }
        entry = value;
      }
    }
    files.push_back(std::move(services));
  }
  return files;
}

TEST(ComposeFile, AnyOtherValueReadsBackExactly) {
#ifdef _WIN32
  GTEST_SKIP() << "the YAML reader is this machine's python3, and wine gives a Linux program no Windows pipe";
#endif
  testkit::TempRoot root;
  const std::vector<std::string> values = {
      "mot de passe",   "  espaces  ", "p\"a'ss",       "$HOME",    "${HOME}",  "$$",     "a$",     "a#b",
      "a #b",           "a: b",        "back\\slash",   "\\n",      "-x",       "*",      "&a",     "!tag",
      "[x]",            "{x: y}",      "|",             ">",        "%x",       "@x",     "`x`",    "a,b",
      "?",              "'",           "true",          "null",     "~",        "0x1F",   "",
      "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",  // été € and an emoji
      "a\xE2\x80\xA8" "b",                                // U+2028
      "a\xC2\x85" "b",                                    // U+0085
      "\xEF\xBB\xBFx",                                    // U+FEFF
      "\xEF\xBF\xBEx\xEF\xBF\xBF",                        // U+FFFE, U+FFFF
  };
  std::vector<std::string> texts;
  for (const std::string& value : values) {
    Result<std::string> text = drive::compose_yaml("Drive", value, value.empty() ? "x" : value);
    ASSERT_TRUE(text.ok()) << value << ": " << text.error();
    texts.push_back(*text);
  }
  const std::vector<json> read = read_back(texts);
  ASSERT_EQ(read.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string& value = values[i];
    SCOPED_TRACE(value);
    const std::string password = value.empty() ? "x" : value;
    const json& services = read[i];
    EXPECT_EQ(services["db"], (json{"MYSQL_ROOT_PASSWORD=" + password, "MYSQL_PASSWORD=" + password,
                                    "MYSQL_DATABASE=nextcloud", "MYSQL_USER=nextcloud"}));
    EXPECT_EQ(services["app"],
              (json{"MYSQL_HOST=db", "MYSQL_PASSWORD=" + password, "MYSQL_DATABASE=nextcloud", "MYSQL_USER=nextcloud",
                    "NEXTCLOUD_ADMIN_USER=" + value, "NEXTCLOUD_ADMIN_PASSWORD=" + password,
                    "NEXTCLOUD_TRUSTED_DOMAINS=*"}));
  }
}

TEST(ComposeFile, RefusesAnEmptyPasswordAndValuesAnEnvironmentCantCarry) {
  testkit::TempRoot root;
  EXPECT_EQ(drive::compose_yaml("Drive", "admin", "").error(), "Le mot de passe admin du drive ne peut pas être vide.");
  const std::vector<std::string> refused = {"a\nb", "a\r\nb", "a\tb", std::string("a\0b", 3), "\x7F", "\xFF"};
  for (const std::string& bad : refused) {
    EXPECT_EQ(drive::compose_yaml("Drive", "admin", bad).error(),
              "Le mot de passe admin du drive ne peut contenir ni retour à la ligne ni caractère de contrôle.");
    EXPECT_EQ(drive::compose_yaml("Drive", bad, "secret").error(),
              "Le nom admin du drive ne peut contenir ni retour à la ligne ni caractère de contrôle.");
  }
}

}  // namespace
}  // namespace zelvin
