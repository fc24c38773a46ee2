// The listing and the commands that take a server's name agree: every server the listing
// shows is reached by its name, also one whose folder was made by hand under a name the
// rules for new names refuse; a folder that its name would not reach is not listed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/utf8_path.h"
#include "tests/app/call_command.h"
#include "tests/app/record_files.h"
#include "tests/support/temp_root.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;
using testkit::call_command;

const json PROGRESS = {{"msg", "Téléchargement"}, {"step", 40}, {"ts", 0}};

void write_server(const fs::path& folder, const std::string& name) {
  testkit::write_record(folder, {{"name", name}, {"game", "palworld"}, {"status", "online"}, {"ram", 4}});
  testkit::write_text(folder / "install_progress.json", PROGRESS.dump());
}

std::vector<std::string> listed_names() {
  std::vector<std::string> names;
  for (const json& server : call_command("list_servers", json::object()).value) names.push_back(server["name"]);
  std::sort(names.begin(), names.end());
  return names;
}

#ifndef _WIN32
// Names that a folder here can have and a Windows folder can't.
TEST(ReachableServers, AFolderMadeByHandIsReachedByEveryCommand) {
  const testkit::TempRoot root;
  const std::vector<std::string> names = {"CON", "Pal<b>x", "a\tb", "x.", "y |*?"};
  for (const std::string& name : names) write_server(root.servers() / name, name);
  EXPECT_EQ(listed_names(), names);
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    const fs::path folder = root.servers() / name;
    EXPECT_EQ(call_command("get_install_progress", {{"name", name}}).value, PROGRESS);
    EXPECT_TRUE(call_command("get_palworld_settings", {{"name", name}}).ok);
    app::Answer updated = call_command("update_server_meta", {{"name", name}, {"updates", {{"ram", 6}}}});
    EXPECT_TRUE(updated.ok) << updated.value;
    EXPECT_EQ(testkit::read_record(folder)["ram"], 6);
    EXPECT_EQ(call_command("stop_server", {{"name", name}}).value, "Serveur \"" + name + "\" arrêté.");
    EXPECT_EQ(call_command("get_server_logs", {{"name", name}}).value, json::array());
  }
  EXPECT_EQ(call_command("rename_server", {{"oldName", "Pal<b>x"}, {"newName", "Palbx"}}).value, "ok");
  EXPECT_EQ(testkit::read_record(root.servers() / "Palbx")["name"], "Palbx");
  EXPECT_EQ(call_command("delete_server", {{"name", "y |*?"}}).value, "Serveur \"y |*?\" supprimé.");
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"CON", "Palbx", "a\tb", "x."}));
}
#else
// Folders that Windows makes only through a path that skips its name rules (\\?\): their
// names would reach another folder, or a device, so no command takes them, and the listing
// leaves them out.
TEST(ReachableServers, AFolderItsNameWouldNotReachIsNotListed) {
  const testkit::TempRoot root;
  write_server(root.servers() / "Alpha", "Alpha");
  const std::vector<std::string> names = {"Pal.", "Pal ", "CON", "nul.txt"};
  std::vector<fs::path> made;
  // Removed through the same paths: the root's removal could not reach them by their names.
  struct Removal {
    std::vector<fs::path>& folders;
    ~Removal() {
      std::error_code ec;
      for (const fs::path& folder : folders) {
        fs::remove(folder / "zelvin.json", ec);
        fs::remove(folder / "install_progress.json", ec);
        fs::remove(folder, ec);
      }
    }
  } removal{made};
  for (const std::string& name : names) {
    const fs::path folder =
        fs::path(L"\\\\?\\" + fs::absolute(root.servers()).make_preferred().wstring() + L"\\" + platform::utf8_path(name).wstring());
    ASSERT_TRUE(fs::create_directory(folder)) << name;
    made.push_back(folder);
    std::ofstream(folder / "zelvin.json", std::ios::binary) << json{{"name", name}, {"game", "palworld"}}.dump();
    std::ofstream(folder / "install_progress.json", std::ios::binary) << PROGRESS.dump();
    ASSERT_TRUE(fs::exists(folder / "zelvin.json")) << name;
  }
  EXPECT_EQ(listed_names(), std::vector<std::string>{"Alpha"});
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(call_command("get_install_progress", {{"name", name}}).value.is_null());
    EXPECT_EQ(call_command("delete_server", {{"name", name}}).value, "Serveur \"" + name + "\" introuvable.");
  }
  EXPECT_EQ(call_command("get_install_progress", {{"name", "Alpha"}}).value, PROGRESS);
}
#endif

}  // namespace
}  // namespace zelvin
