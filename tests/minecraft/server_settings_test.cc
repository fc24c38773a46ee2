// server.properties read and rewritten from the Options tab, and the add-on folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <sstream>

#include "core/save_marks.h"
#include "minecraft/mods_folder.h"
#include "minecraft/server_settings.h"
#include "tests/minecraft/minecraft_fixture.h"

namespace zelvin::minecraft {
namespace {

TEST(Properties, Reading) {
  const json got = parse_properties(
      "#comment=1\r\n"
      "  motd = Mon serveur  \r\n"
      "key=a=b\n"
      "empty=\n"
      "=x\n"
      "no equals sign\n"
      "\n"
      "max-players=10\n"
      "max-players=12\n"
      "\xC2\xA0pvp\xE2\x80\x83=\xE3\x80\x80true");
  EXPECT_EQ(got, (json{{"motd", "Mon serveur"}, {"key", "a=b"}, {"empty", ""}, {"", "x"}, {"max-players", "12"},
                       {"pvp", "true"}}));
}

TEST(Properties, Rewriting) {
  struct Case {
    std::string before;
    json settings;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"a=1\nb=2\n", {{"b", "3"}}, "a=1\r\nb=3"},
      {"a=1\nb=2\n", json::object(), "a=1\r\nb=2"},
      {"a=1\r\nb=2", json::object(), "a=1\r\nb=2"},
      {"", {{"flag", true}, {"n", 20}, {"f", 0.5}, {"z", nullptr}, {"list", {1, 2}}, {"o", {{"k", "v"}}}},
       "f=0.5\r\nflag=true\r\nlist=[1,2]\r\nn=20\r\no={\"k\":\"v\"}\r\nz=null"},
      {"#motd=Old\nmotd=Server\n", {{"motd", "New"}}, "#motd=Old\r\nmotd=New"},
      {"  motd  =  Old \n", {{"motd", "New"}}, "motd=New"},
      {"max-players=1\nmax-players=2\n", {{"max-players", "5"}}, "max-players=5\r\nmax-players=2"},
      {"motd=x\n", {{"MOTD", "y"}}, "motd=x\r\nMOTD=y"},
      {"motd=x\n", {{"motd", "two\nlines"}}, "motd=two\nlines"},
      {"other line\n\n", {{"other line", "1"}}, "other line\r\n\r\nother line=1"},
      {"b=1\n", {{"a", "x"}, {"b", "y"}}, "b=y\r\na=x"},
      // Numbers as the page's call writes them.
      {"", core::read_json(R"({"a": -0, "b": -3, "c": 0, "d": 0.25, "e": -1.5})"),
       "a=-0\r\nb=-3\r\nc=0\r\nd=0.25\r\ne=-1.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_settings(c.before, c.settings), c.after) << c.before << c.settings.dump();
}

class SettingsCommands : public mctest::MinecraftTest {};

TEST_F(SettingsCommands, RoundTrip) {
  const auto folder = server_folder("Survie");
  mctest::write_file(folder / "server.properties", "#Minecraft server properties\nmotd=Salut\nmax-players=20\n");

  auto saved = update_server_settings("Survie", {{"motd", "Bonsoir"}, {"pvp", false}});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, "ok");
  const std::string once = mctest::read_file(folder / "server.properties");
  EXPECT_EQ(once, "#Minecraft server properties\r\nmotd=Bonsoir\r\nmax-players=20\r\npvp=false");

  auto read = get_server_settings("Survie");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, (json{{"motd", "Bonsoir"}, {"max-players", "20"}, {"pvp", "false"}}));

  ASSERT_TRUE(update_server_settings("Survie", *read));
  EXPECT_EQ(mctest::read_file(folder / "server.properties"), once) << "a second save changes no byte";
}

// A save takes its turn with the server's other saves, its deletion and its rename: it reads
// and writes only once the one before has ended, and a server that went meanwhile is not
// found.
TEST_F(SettingsCommands, ASaveWaitsForItsTurn) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted meanwhile" : "still there");
    const auto folder = server_folder("Survie");
    mctest::write_file(folder / "server.properties", "motd=Salut\n");
    std::optional<core::SaveTurn> before(std::in_place, folder, false);
    std::future<Result<std::string>> saved =
        std::async(std::launch::async, [] { return update_server_settings("Survie", {{"motd", "Bonsoir"}}); });
    EXPECT_TRUE(mctest::eventually([&] {
      return saved.wait_for(std::chrono::seconds(0)) == std::future_status::ready || core::saves_waiting(folder) == 1;
    }));
    EXPECT_EQ(core::saves_waiting(folder), 1u);
    EXPECT_EQ(mctest::read_file(folder / "server.properties"), "motd=Salut\n");
    if (deleted) std::filesystem::remove_all(folder);
    before.reset();
    const Result<std::string> answer = saved.get();
    if (deleted) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), "Serveur \"Survie\" introuvable.");
      EXPECT_FALSE(std::filesystem::exists(folder));
    } else {
      EXPECT_EQ(answer.value(), "ok");
      EXPECT_EQ(mctest::read_file(folder / "server.properties"), "motd=Bonsoir");
    }
  }
}

TEST_F(SettingsCommands, Failures) {
  server_folder("Vide");
  auto missing = get_server_settings("Vide");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Erreur lecture server.properties: ")) << missing.error();

  auto created = update_server_settings("Vide", {{"motd", "x"}});
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(mctest::read_file(root_.servers() / "Vide" / "server.properties"), "motd=x");

  auto invalid = update_server_settings("Vide", json::array());
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "Paramètres invalides.");
  EXPECT_EQ(mctest::read_file(root_.servers() / "Vide" / "server.properties"), "motd=x");

  auto no_folder = update_server_settings("Absent", {{"motd", "x"}});
  ASSERT_FALSE(no_folder);
  EXPECT_TRUE(no_folder.error().starts_with("Erreur écriture server.properties: ")) << no_folder.error();

  // Content that can't be read as text is never replaced by the given keys alone.
  mctest::write_file(root_.servers() / "Vide" / "server.properties", "motd=\xff\xfe\n");
  EXPECT_FALSE(get_server_settings("Vide"));
  EXPECT_FALSE(update_server_settings("Vide", {{"pvp", "true"}}));
  EXPECT_EQ(mctest::read_file(root_.servers() / "Vide" / "server.properties"), "motd=\xff\xfe\n");

  for (const std::string name : {"../outside", ""}) {
    auto refused = update_server_settings(name, {{"motd", "x"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Serveur \"" + name + "\" introuvable.");
  }
}

// Keys and values that would make the file say something else are refused; the file
// keeps every byte.
TEST_F(SettingsCommands, SettingsThatWouldWriteOtherPropertiesAreRefused) {
  const auto file = server_folder("Survie") / "server.properties";
  const std::string before = "motd=Salut\nenable-rcon=false\n";
  mctest::write_file(file, before);
  struct Case {
    json settings;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"motd", "hello\nenable-rcon=true"}}, "La valeur de « motd » ne peut pas contenir de retour à la ligne."},
      {{{"motd", "hello\renable-rcon=true"}}, "La valeur de « motd » ne peut pas contenir de retour à la ligne."},
      {{{"pvp", "true"}, {"motd", "a\r\nb"}}, "La valeur de « motd » ne peut pas contenir de retour à la ligne."},
      {{{"motd\nenable-rcon", "true"}}, "Le nom d'un réglage ne peut pas contenir de retour à la ligne."},
      {{{"", "x"}}, "Un réglage de server.properties doit avoir un nom."},
      {{{"# note", "x"}}, "Le nom de réglage « # note » ne peut pas commencer par « # » ni par « ! »."},
      {{{"!x", "y"}}, "Le nom de réglage « !x » ne peut pas commencer par « # » ni par « ! »."},
      {{{"enable-rcon=true", ""}},
       "Le nom de réglage « enable-rcon=true » ne peut pas contenir de « = », de « : » ni d'espace."},
      {{{"enable-rcon:true", ""}},
       "Le nom de réglage « enable-rcon:true » ne peut pas contenir de « = », de « : » ni d'espace."},
      {{{"enable-rcon true", ""}},
       "Le nom de réglage « enable-rcon true » ne peut pas contenir de « = », de « : » ni d'espace."},
  };
  for (const Case& c : cases) {
    auto refused = update_server_settings("Survie", c.settings);
    ASSERT_FALSE(refused) << c.settings.dump();
    EXPECT_EQ(refused.error(), c.error) << c.settings.dump();
    EXPECT_EQ(mctest::read_file(file), before) << c.settings.dump();
  }
  // Values other than texts are written in their JSON form, where a line break is escaped.
  ASSERT_TRUE(update_server_settings("Survie", {{"tags", {"a\nb"}}}));
  EXPECT_EQ(mctest::read_file(file), "motd=Salut\r\nenable-rcon=false\r\ntags=[\"a\\nb\"]");
}

// The game reads the file as Java properties: a backslash escapes what follows it. A value
// it would read otherwise (a last backslash joins the next line, a broken "\u" escape stops
// the server) is refused and the file keeps every byte; a value it reads as written is kept
// as written, escapes included.
TEST_F(SettingsCommands, BackslashesTheGameWouldReadOtherwiseAreRefused) {
  const auto file = server_folder("Survie") / "server.properties";
  const std::string before = "motd=Salut\nenable-rcon=false\n";
  const std::string END = "La valeur de « motd » ne peut pas finir par une barre oblique inverse (\\).";
  const std::string BROKEN_ESCAPE = "La valeur de « motd » ne peut pas contenir « \\u » sans quatre chiffres hexadécimaux après.";
  const struct {
    std::string motd;
    std::string refusal;  // empty: written as given
  } cases[] = {
      {"Salut\\", END},
      {"\\", END},
      {"a\\\\\\", END},            // a pair, then one alone
      {"\\u", BROKEN_ESCAPE},
      {"\\u12", BROKEN_ESCAPE},
      {"\\u00G7 rouge", BROKEN_ESCAPE},
      {"\\\\\\u12", BROKEN_ESCAPE},       // a pair, then a broken escape
      {"x\\uzzzz", BROKEN_ESCAPE},
      {"\\u00A7aBonjour \\u00a7r!", ""},
      {"C:\\\\jeux\\\\", ""},     // pairs: one backslash each
      {"\\\\u12", ""},               // a pair, then plain text
      {"tab\\tici \\= \\: \\#", ""},
  };
  for (const auto& c : cases) {
    mctest::write_file(file, before);
    auto saved = update_server_settings("Survie", {{"motd", c.motd}});
    if (c.refusal.empty()) {
      ASSERT_TRUE(saved) << c.motd << " " << saved.error();
      EXPECT_EQ(mctest::read_file(file), "motd=" + c.motd + "\r\nenable-rcon=false");
      continue;
    }
    ASSERT_FALSE(saved) << c.motd;
    EXPECT_EQ(saved.error(), c.refusal) << c.motd;
    EXPECT_EQ(mctest::read_file(file), before) << c.motd;
  }
}

TEST_F(SettingsCommands, ModsFolderOfAMissingServerMakesNothing) {
  for (const std::string name : {"Ghost", "../outside", ""}) {
    auto refused = open_mods_folder(name);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error(), "Serveur \"" + name + "\" introuvable.");
  }
  EXPECT_FALSE(std::filesystem::exists(root_.servers() / "Ghost"));
}

TEST_F(SettingsCommands, ModsFolderByTypeOpenedWithTheSystemOpenAction) {
#ifdef _WIN32
  GTEST_SKIP() << "the folder is opened by the Windows shell, which a test can't stand in for (wine's opens folders "
                  "with its own explorer and reads no per-user file class that could name a stand-in)";
#else
  const auto opened = root_.outside() / "opened.txt";
  programs_.write_program("xdg-open", "printf '%s\\n' \"$#:$1\" >> '" + opened.string() + "'");
  struct Case {
    std::string name;
    std::optional<json> meta;
    std::filesystem::path folder;
  };
  const std::vector<Case> cases = {
      {"P", json{{"server_type", "Paper"}}, "plugins"},
      {"S", json{{"server_type", "Spigot"}}, "plugins"},
      {"F", json{{"server_type", "Forge"}}, "mods"},
      {"Fa", json{{"server_type", "Fabric"}}, "mods"},
      {"FP", json{{"server_type", "Forge Paper"}}, "plugins"},
      {"V", json{{"server_type", "Vanilla"}}, "world/datapacks"},
      {"N", json{{"server_type", 3}}, "world/datapacks"},
      {"R&D %PATH% ^x", json{{"server_type", "Paper"}}, "plugins"},
      {"Sans meta", std::nullopt, "world/datapacks"},
  };
  std::string expected_log;
  for (const Case& c : cases) {
    const auto server = server_folder(c.name);  // a server, with or without its record
    if (c.meta) mctest::write_file(server / "zelvin.json", c.meta->dump());
    auto got = open_mods_folder(c.name);
    ASSERT_TRUE(got) << got.error();
    const auto want = std::filesystem::canonical(root_.servers() / c.name / c.folder);
    EXPECT_EQ(*got, want.string()) << c.name;
    expected_log += "1:" + want.string() + "\n";
  }
  // The opener is not waited for: its record comes when it comes. Each call hands it the
  // folder as its only argument; the order of the lines is the order the openers ran in.
  EXPECT_TRUE(mctest::eventually([&] { return mctest::read_file(opened).size() >= expected_log.size(); }));
  std::vector<std::string> got_lines, want_lines;
  std::istringstream got_text(mctest::read_file(opened)), want_text(expected_log);
  for (std::string line; std::getline(got_text, line);) got_lines.push_back(line);
  for (std::string line; std::getline(want_text, line);) want_lines.push_back(line);
  std::sort(got_lines.begin(), got_lines.end());
  std::sort(want_lines.begin(), want_lines.end());
  EXPECT_EQ(got_lines, want_lines);
#endif
}

}  // namespace
}  // namespace zelvin::minecraft
