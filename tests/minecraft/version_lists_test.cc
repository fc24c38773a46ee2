// The four version lists: what each keeps of its service's reply, and each command against
// a loopback stand-in of its service.
#include <gtest/gtest.h>

#include <functional>

#include "minecraft/version_lists.h"
#include "tests/minecraft/minecraft_fixture.h"

namespace zelvin::minecraft {
namespace {

using Strings = std::vector<std::string>;

TEST(VersionOrder, NumbersAndOrder) {
  const std::vector<std::pair<std::string, std::vector<std::uint32_t>>> parsed = {
      {"1.20.1", {1, 20, 1}}, {"1.7.10_pre4", {1, 7}}, {"1.21-pre1", {1}}, {"", {}},
      {"a.b", {}},            {"+5.05", {5, 5}},       {"1..2.", {1, 2}},  {"4294967295.4294967296", {4294967295u}},
      {"-1.2", {2}},          {" 1.2", {2}},
  };
  for (const auto& [text, numbers] : parsed) EXPECT_EQ(parse_version_numbers(text), numbers) << text;

  EXPECT_TRUE(version_newer_first("1.21.10", "1.21.9"));
  EXPECT_FALSE(version_newer_first("1.21.9", "1.21.10"));
  EXPECT_TRUE(version_newer_first("1.20.1", "1.20"));
  EXPECT_TRUE(version_newer_first("1.0", "snapshot"));
  EXPECT_FALSE(version_newer_first("1.7", "1.7.10_pre4"));
  EXPECT_FALSE(version_newer_first("1.7.10_pre4", "1.7"));
}

TEST(VersionPickers, Manifest) {
  json versions = json::array();
  for (int i = 45; i > 5; --i) versions.push_back(json{{"id", "1." + std::to_string(i)}, {"type", "release"}});
  versions.insert(versions.begin() + 1, json{{"id", "24w14a"}, {"type", "snapshot"}});
  versions.insert(versions.begin() + 2, json{{"type", "release"}});
  versions.insert(versions.begin() + 2, json{{"id", ""}, {"type", "release"}});
  versions.insert(versions.begin() + 2, json{{"id", 7}, {"type", "release"}});
  versions.insert(versions.begin() + 2, json("1.99"));
  const Strings got = release_versions({{"versions", versions}});
  ASSERT_EQ(got.size(), VERSION_LIST_LIMIT);
  EXPECT_EQ(got.front(), "1.45");
  EXPECT_EQ(got.back(), "1.16");

  for (const json& reply : {json::object(), json{{"versions", json::object()}}, json::array()}) {
    EXPECT_EQ(release_versions(reply), Strings{}) << reply.dump();
  }
}

TEST(VersionPickers, PaperGroupsInReplyOrder) {
  const auto project = nlohmann::ordered_json::parse(R"({
    "project": {"id": "paper", "name": "Paper"},
    "versions": {"1.21": ["1.21.4", 3, "1.21.1", "1.21"], "1.9": ["1.9.4"], "1.10": ["1.10.2"], "1.8": "1.8.8"}
  })");
  EXPECT_EQ(paper_versions(project), (Strings{"1.21.4", "1.21.1", "1.21", "1.9.4", "1.10.2"}));

  nlohmann::ordered_json many = {{"versions", nlohmann::ordered_json::object()}};
  // Not "g" + std::string: GCC 12 warns falsely (-Wrestrict) on that form when optimising.
  for (int g = 0; g < 10; ++g) many["versions"][std::string{'g', static_cast<char>('0' + g)}] = {"a", "b", "c", "d"};
  EXPECT_EQ(paper_versions(many).size(), VERSION_LIST_LIMIT);
  EXPECT_EQ(paper_versions(nlohmann::ordered_json{{"versions", {"1.8.8", "1.21.4"}}}), Strings{});
}

TEST(VersionPickers, FabricStableOnly) {
  const json reply = json::parse(R"([
    {"version": "25w01a", "stable": false}, {"version": "1.21.4", "stable": true},
    {"version": "1.21.3", "stable": "true"}, {"version": "", "stable": true}, {"stable": true}, 5,
    {"version": "1.14 Pre-Release 5", "stable": true}
  ])");
  EXPECT_EQ(fabric_stable_versions(reply), (Strings{"1.21.4", "1.14 Pre-Release 5"}));
  EXPECT_EQ(fabric_stable_versions(json{{"version", "1.21.4"}, {"stable", true}}), Strings{});
}

TEST(VersionPickers, ForgePrefixesNewestFirst) {
  const json reply = {{"homepage", "https://files.minecraftforge.net/"},
                      {"promos",
                       {{"1.20.1-latest", "47.3.0"},
                        {"1.20.1-recommended", "47.2.0"},
                        {"1.21-latest", "51.0.33"},
                        {"1.9-latest", "12.16.1"},
                        {"1.10-latest", "12.18.0"},
                        {"-latest", "x"},
                        {"1.21.10", "y"}}}};
  EXPECT_EQ(forge_versions(reply), (Strings{"1.21.10", "1.21", "1.20.1", "1.10", "1.9"}));
  EXPECT_EQ(forge_versions(json{{"promos", json::array()}}), Strings{});

  json many = {{"promos", json::object()}};
  for (int i = 0; i < 40; ++i) many["promos"]["1." + std::to_string(i) + "-latest"] = "1";
  const Strings got = forge_versions(many);
  ASSERT_EQ(got.size(), VERSION_LIST_LIMIT);
  EXPECT_EQ(got.front(), "1.39");
  EXPECT_EQ(got.back(), "1.10");
}

class VersionCommands : public mctest::MinecraftTest {};

TEST_F(VersionCommands, EachCommandOnGoodEmptyMalformedAndFailingReplies) {
  struct Command {
    const char* path;
    Result<Strings> (*run)();
    std::string good_body;
    Strings good;
    const char* parse_failure;
    const char* request_failure;
    const char* error_status_body;  // a JSON body of the service's shape
  };
  const std::vector<Command> commands = {
      {"/mc/game/version_manifest_v2.json", get_minecraft_versions,
       R"({"latest": {"release": "1.21.4"}, "versions": [
            {"id": "1.21.4", "type": "release", "url": "https://x/1.21.4.json", "sha1": "ab", "complianceLevel": 1},
            {"id": "1.21.4-rc3", "type": "snapshot"}, {"id": "1.21.3", "type": "release"}]})",
       {"1.21.4", "1.21.3"}, "Erreur parsing: ", "Erreur API Mojang: ", R"({"error": "internal"})"},
      {"/v3/projects/paper", get_paper_versions,
       R"({"project": {"id": "paper"}, "versions": {"1.21": ["1.21.4", "1.21.3"], "1.20": ["1.20.6"]}})",
       {"1.21.4", "1.21.3", "1.20.6"}, "Erreur parsing Paper: ", "Erreur API Paper: ", R"({"error": "internal"})"},
      {"/v2/versions/game", get_fabric_versions,
       R"([{"version": "1.21.4", "stable": true}, {"version": "24w45a", "stable": false}])", {"1.21.4"},
       "Erreur parsing Fabric: ", "Erreur API Fabric: ", "[]"},
      {"/net/minecraftforge/forge/promotions_slim.json", get_forge_versions,
       R"({"homepage": "h", "promos": {"1.20.1-latest": "47.3.0", "1.21.4-latest": "54.0.0"}})", {"1.21.4", "1.20.1"},
       "Erreur parsing Forge: ", "Erreur API Forge: ", R"({"error": "internal"})"},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.path);
    services_.set(c.path, {200, c.good_body});
    auto good = c.run();
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(*good, c.good);

    // An error status with a JSON body is read like any reply.
    services_.set(c.path, {500, c.error_status_body});
    auto empty = c.run();
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, Strings{});

    services_.set(c.path, {404, "<html>Not Found</html>", "text/html"});
    auto malformed = c.run();
    ASSERT_FALSE(malformed);
    EXPECT_TRUE(malformed.error().starts_with(c.parse_failure)) << malformed.error();
  }
  EXPECT_EQ(services_.user_agent("/v3/projects/paper").rfind("Zelvin/1.0 (", 0), 0u)
      << "Paper's service wants the software and a contact";

  services_.tls().stop();
  for (const Command& c : commands) {
    auto failing = c.run();
    ASSERT_FALSE(failing);
    EXPECT_TRUE(failing.error().starts_with(c.request_failure)) << failing.error();
  }
}

// A version is one of the service's ids: an empty text, one with a control character or
// one over MAX_VERSION_CHARS characters is left out of every list, and doesn't count.
TEST(VersionPickers, OnlyTheServicesIdsAreVersions) {
  using Picker = std::function<Strings(const std::vector<std::string>&)>;
  const std::pair<const char*, Picker> pickers[] = {
      {"manifest",
       [](const std::vector<std::string>& ids) {
         json versions = json::array();
         for (const std::string& id : ids) versions.push_back(json{{"id", id}, {"type", "release"}});
         return release_versions(json{{"versions", versions}});
       }},
      {"paper",
       [](const std::vector<std::string>& ids) {
         nlohmann::ordered_json group = nlohmann::ordered_json::array();
         for (const std::string& id : ids) group.push_back(id);
         return paper_versions(nlohmann::ordered_json{{"versions", {{"1.21", group}}}});
       }},
      {"fabric",
       [](const std::vector<std::string>& ids) {
         json versions = json::array();
         for (const std::string& id : ids) versions.push_back(json{{"version", id}, {"stable", true}});
         return fabric_stable_versions(versions);
       }},
      {"forge",
       [](const std::vector<std::string>& ids) {
         json promos = json::object();
         for (const std::string& id : ids) promos[id + "-latest"] = "1";
         return forge_versions(json{{"promos", promos}});
       }},
  };
  std::string longest;
  for (std::size_t i = 0; i < MAX_VERSION_CHARS; ++i) longest += "\u00e9";  // in twice as many bytes
  const std::vector<std::string> left_out = {
      "", std::string("1.21\0", 5), "1.21\n", "1.21\t4", "1.21\x7f", "1.21\u0085", std::string(101, '1'),
      longest + "\u00e9",
  };
  const std::vector<std::string> kept = {std::string(100, '1'), longest, "1.21.4"};
  for (const auto& [service, pick] : pickers) {
    SCOPED_TRACE(service);
    for (const std::string& bad : left_out) EXPECT_EQ(pick({bad}), Strings{}) << json(bad).dump();
    for (const std::string& good : kept) EXPECT_EQ(pick({good}), Strings{good});

    // What is left out leaves room for VERSION_LIST_LIMIT versions.
    std::vector<std::string> ids = left_out;
    for (std::size_t i = 0; i < VERSION_LIST_LIMIT; ++i) ids.push_back("1." + std::to_string(100 - i));
    EXPECT_EQ(pick(ids).size(), VERSION_LIST_LIMIT);
  }
  // The promotion keys that give no Minecraft version.
  EXPECT_EQ(forge_versions(json{{"promos", {{"-", "1"}, {std::string("\0-x", 3), "2"}, {"1.20.1-latest", "3"}}}}),
            Strings{"1.20.1"});
}

class VersionReplies : public mctest::MinecraftTest {};

// Valid JSON that isn't the service's shape fails as a reply that isn't JSON does.
TEST_F(VersionReplies, AReplyOfAnotherShapeFailsAsAMalformedOne) {
  struct Command {
    const char* path;
    Result<Strings> (*run)();
    const char* parse_failure;
    std::vector<std::string> bodies;  // besides null, a number, a text and a boolean
  };
  const Command commands[] = {
      {"/mc/game/version_manifest_v2.json", get_minecraft_versions, "Erreur parsing: ",
       {"[]", R"([{"id": "1.21.4", "type": "release"}])", R"({"versions": {}})", R"({"versions": "1.21.4"})"}},
      {"/v3/projects/paper", get_paper_versions, "Erreur parsing Paper: ",
       {"[]", R"({"versions": ["1.21.4"]})", R"({"versions": null})"}},
      {"/v2/versions/game", get_fabric_versions, "Erreur parsing Fabric: ",
       {"{}", R"({"versions": [{"version": "1.21.4", "stable": true}]})"}},
      {"/net/minecraftforge/forge/promotions_slim.json", get_forge_versions, "Erreur parsing Forge: ",
       {"[]", R"({"promos": []})", R"({"promos": "1.20.1-latest"})"}},
  };
  for (const Command& c : commands) {
    std::vector<std::string> bodies = {"null", "42", R"("1.21.4")", "true"};
    bodies.insert(bodies.end(), c.bodies.begin(), c.bodies.end());
    for (const std::string& body : bodies) {
      SCOPED_TRACE(std::string(c.path) + " " + body);
      services_.set(c.path, {200, body});
      const Result<Strings> got = c.run();
      ASSERT_FALSE(got) << json(*got).dump();
      EXPECT_EQ(got.error(), std::string(c.parse_failure) + "réponse d'une forme inattendue");
    }
  }
}

}  // namespace
}  // namespace zelvin::minecraft
