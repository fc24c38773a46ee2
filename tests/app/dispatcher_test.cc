#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "app/command_table.h"
#include "tests/app/call_command.h"
#include "tests/app/fake_kinds.h"
#include "tests/support/temp_root.h"

namespace zelvin {
namespace {

using testkit::call_command;
using testkit::start_command;
using testkit::wait_answer;

std::string missing_key(const std::string& command, const std::string& key) {
  return "invalid args `" + key + "` for command `" + command + "`: command " + command + " missing required key " + key;
}

TEST(DispatcherTest, EveryCommandIsKnownAndReadsItsFirstArgumentFirst) {
  testkit::TempRoot root;
  // Commands without arguments: known to the table (running them is their owners' test).
  for (const char* name : {"list_servers", "get_minecraft_versions", "get_paper_versions", "get_fabric_versions",
                           "get_forge_versions", "get_playit_status", "get_playit_tunnel_address"}) {
    EXPECT_NE(app::find_command(name), nullptr) << name;
  }
  // The others fail on their first argument when it is missing (or ill-typed for the
  // optional booleans), so no body runs.
  struct Case {
    const char* name;
    const char* first_key;
  };
  const Case required[] = {
      {"create_server", "config"},       {"rename_server", "oldName"},         {"delete_server", "name"},
      {"update_server_meta", "name"},    {"get_install_progress", "name"},     {"start_server", "name"},
      {"stop_server", "name"},           {"get_server_logs", "name"},          {"send_console_command", "name"},
      {"get_server_settings", "name"},   {"update_server_settings", "name"},   {"open_mods_folder", "name"},
      {"get_java_status", "mcVersion"},  {"get_ark_settings", "name"},         {"update_ark_settings", "name"},
      {"get_palworld_settings", "name"}, {"update_palworld_settings", "name"}, {"get_nextcloud_status", "name"},
  };
  for (const Case& c : required) {
    app::Answer answer = call_command(c.name, json::object());
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.value, missing_key(c.name, c.first_key));
  }
  app::Answer playit = call_command("setup_playit", json{{"showCmd", 1}});
  EXPECT_EQ(playit.value,
            "invalid args `showCmd` for command `setup_playit`: invalid type: integer `1`, expected a boolean");
}

TEST(DispatcherTest, UnknownNamesAreNotHandledAndAnsweredAsTheShellDoes) {
  const std::vector<std::string> names = {"List_servers", "list_servers ", " list_servers", "open_url", "",
                                         "list_server", "get_server_abc", "update_palworld_settingsX",
                                         "x_list_servers", "get_playit_tunnel_address_",
                                         std::string("list\0servers", 12)};
  for (const std::string& name : names) {
    bool answered = false;
    app::CommandCall call{name, json::object(), [&](app::Answer) { answered = true; }};
    EXPECT_FALSE(app::start_command_task(call)) << name;
    EXPECT_FALSE(answered);

    app::Answer answer = call_command(name, json::object());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Command " + name + " not found");
  }
}

TEST(DispatcherTest, ArgumentErrorsNameTheKeyTheCommandAndTheReason) {
  testkit::TempRoot root;
  struct Case {
    const char* command;
    json args;
    std::string expected;
  };
  const Case cases[] = {
      {"delete_server", json::object(), missing_key("delete_server", "name")},
      {"delete_server", json::array({"Alpha"}), missing_key("delete_server", "name")},
      {"delete_server", nullptr, missing_key("delete_server", "name")},
      {"delete_server", {{"name", nullptr}},
       "invalid args `name` for command `delete_server`: invalid type: null, expected a string"},
      {"delete_server", {{"name", 5}},
       "invalid args `name` for command `delete_server`: invalid type: integer `5`, expected a string"},
      {"delete_server", {{"Name", "Alpha"}}, missing_key("delete_server", "name")},
      {"rename_server", json::object(), missing_key("rename_server", "oldName")},
      {"rename_server", {{"newName", 1.5}}, missing_key("rename_server", "oldName")},
      {"rename_server", {{"oldName", "a"}}, missing_key("rename_server", "newName")},
      {"rename_server", {{"oldName", "a"}, {"newName", {1}}},
       "invalid args `newName` for command `rename_server`: invalid type: sequence, expected a string"},
      {"update_server_meta", {{"name", "a"}}, missing_key("update_server_meta", "updates")},
      {"send_console_command", {{"name", "a"}, {"command", json::object()}},
       "invalid args `command` for command `send_console_command`: invalid type: map, expected a string"},
      {"start_server", {{"name", "a"}, {"showCmd", "true"}},
       "invalid args `showCmd` for command `start_server`: invalid type: string \"true\", expected a boolean"},
  };
  for (const Case& c : cases) {
    app::Answer answer = call_command(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(answer.value, c.expected);
  }
}

TEST(DispatcherTest, EveryCallOfABurstIsAnswered) {
  // Many calls in flight at once, each on a thread of its own started in quick succession.
  testkit::TempRoot root;
  for (int round = 0; round < 100; ++round) {
    std::vector<std::future<app::Answer>> answers;
    for (int i = 0; i < 64; ++i) answers.push_back(start_command("delete_server", json::object()));
    for (std::future<app::Answer>& answer : answers) {
      ASSERT_EQ(wait_answer(answer).value, missing_key("delete_server", "name")) << round;
    }
  }
}

TEST(DispatcherTest, OptionalBooleanAbsentOrNullRunsTheBody) {
  testkit::TempRoot root;
  for (json args : {json{{"name", "Absent"}}, json{{"name", "Absent"}, {"showCmd", nullptr}},
                    json{{"name", "Absent"}, {"showCmd", false}}}) {
    app::Answer answer = call_command("start_server", args);
    ASSERT_TRUE(answer.value.is_string());
    EXPECT_EQ(answer.value.get<std::string>().rfind("invalid args", 0), std::string::npos) << answer.value;
  }
}

TEST(DispatcherTest, AnswerForms) {
  testkit::TempRoot root;
  // Arguments are ignored by a command that reads none; an array answers as itself.
  app::Answer list = call_command("list_servers", {{"unused", 1}});
  EXPECT_TRUE(list.ok);
  EXPECT_EQ(list.value, json::array());
  // null is a value: no progress record.
  app::Answer progress = call_command("get_install_progress", {{"name", "Alpha"}});
  EXPECT_TRUE(progress.ok);
  EXPECT_TRUE(progress.value.is_null());
  // A null config passes the argument reading and reaches the body.
  app::Answer created = call_command("create_server", {{"config", nullptr}});
  EXPECT_FALSE(created.ok);
  EXPECT_EQ(created.value, "Champ 'game' manquant dans la configuration.");

  // Compact, and invalid UTF-8 is replaced rather than thrown on.
  EXPECT_EQ(app::render_answer_value(app::Answer{true, json{{"b", {1, 2}}, {"a", "x"}}}), R"({"a":"x","b":[1,2]})");
  EXPECT_EQ(app::render_answer_value(app::Answer{true, json(std::string("a\xff"))}), "\"a\xEF\xBF\xBD\"");
}

TEST(DispatcherTest, AnswersArriveWhenEachTaskEndsNotInCallOrder) {
  testkit::TempRoot root;
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  testkit::FakeKinds kinds([&](const json&, const std::filesystem::path&) -> Result<void> {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return release; });
    return {};
  });

  auto slow = start_command("create_server", {{"config", {{"game", "minecraft"}, {"name", "Slow"}}}});
  auto quick = start_command("list_servers", nullptr);
  app::Answer listed = wait_answer(quick);
  EXPECT_TRUE(listed.ok);
  EXPECT_EQ(slow.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  app::Answer created = wait_answer(slow);
  EXPECT_TRUE(created.ok) << created.value;
}

class ThrowingKind : public app::GameKind {
 public:
  std::string id() const override { throw std::runtime_error("panne du registre"); }
  std::string display_name() const override { return "?"; }
  app::InstallOperation install(json, std::filesystem::path) const override { return {}; }
};

TEST(DispatcherTest, ATaskThatThrowsStillAnswers) {
  testkit::TempRoot root;
  app::set_kind_registry([] {
    std::vector<std::unique_ptr<app::GameKind>> kinds;
    kinds.push_back(std::make_unique<ThrowingKind>());
    return kinds;
  });
  app::Answer answer = call_command("create_server", {{"config", {{"game", "minecraft"}, {"name", "Alpha"}}}});
  app::set_kind_registry(app::default_kind_registry());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Erreur interne: panne du registre");
}

}  // namespace
}  // namespace zelvin
