// Files that Zelvin can't remove, as a drive's containers leave them (owned by another
// user, in folders that user alone may change): a deletion says so and gives back what is
// left, and a start-up never keeps it hidden. The host runs as an ordinary user: root
// removes anything. A folder without write permission stands for the other user's.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "platform/process.h"
#include "tests/app/record_files.h"
#include "tests/support/temp_dir.h"
#include "tests/testhost/serving_host.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;

// The user the host runs as when the tests run as root.
constexpr const char* ORDINARY_USER = "65534";

std::string run_text(const std::vector<std::string>& command) {
  platform::ProcessRequest request;
  request.program = command.front();
  request.args.assign(command.begin() + 1, command.end());
  Result<platform::RunOutput> ran = platform::run_to_completion(request);
  if (!ran) {
    ADD_FAILURE() << command.front() << ": " << ran.error();
    return "";
  }
  EXPECT_EQ(ran->status.code, 0) << command.front() << ": " << ran->stderr_text;
  return ran->stdout_text;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class UndeletableFilesTest : public ::testing::Test {
 protected:
  testkit::TempDir dir_;
  fs::path root_ = dir_.path() / "root";
  bool as_root_ = false;
  std::vector<fs::path> locked_;

  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the test host runs as another user through Linux's setpriv";
#endif
    as_root_ = run_text({"id", "-u"}) == "0\n";
    if (as_root_ && run_text({"sh", "-c", "command -v setpriv || true"}).empty()) {
      GTEST_SKIP() << "running as root without setpriv: the host can't be run as an ordinary user";
    }
  }
  // Every folder may be changed again, wherever the host moved it, so that it can go.
  void TearDown() override { unlock(); }

  fs::path folder(const std::string& name) const { return root_ / "servers" / name; }

  // A server folder whose "data" folder holds a file that the host can't remove.
  void write_server(const fs::path& at, const std::string& name) {
    testkit::write_record(at, {{"name", name}, {"game", "minecraft"}, {"status", "offline"}});
    testkit::write_text(at / "server.properties", "motd=A\n");
    testkit::write_text(at / "data" / "photo.jpg", "photo");
    locked_.push_back(at / "data");
  }

  // One call by a new host on the root, as an ordinary user.
  json call(const std::string& cmd, const json& args) {
    for (const fs::path& folder : locked_) {
      std::error_code moved;  // a host may have put it back under another name
      fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove,
                      moved);
      fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                      fs::perm_options::add, moved);
    }
    std::vector<std::string> options = {"--root", root_.string(), "--services-base", "http://127.0.0.1:9",
                                        "--invoke", cmd, args.dump()};
    platform::ProcessRequest request = testkit::host_request(options);
    if (as_root_) {
      // All of it the ordinary user's, but for the locked folders, which stay root's.
      run_text({"chown", "-R", std::string(ORDINARY_USER) + ":" + ORDINARY_USER, dir_.path().string()});
      for (const fs::path& folder : locked_) run_text({"chown", "-R", "0:0", folder.string()});
      options.insert(options.begin(), {"--reuid=" + std::string(ORDINARY_USER), "--regid=" + std::string(ORDINARY_USER),
                                       "--clear-groups", request.program});
      request.program = "setpriv";
      request.args = options;
    }
    Result<platform::RunOutput> ran = platform::run_to_completion(request);
    if (!ran) {
      ADD_FAILURE() << ran.error();
      return nullptr;
    }
    EXPECT_EQ(ran->status.code, 0) << cmd << ": " << ran->stderr_text;
    return ran->status.code == 0 ? json::parse(ran->stdout_text) : json(nullptr);
  }

  void unlock() {
    locked_.clear();
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir_.path(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      std::error_code ignored;
      if (it->is_directory(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
};

TEST_F(UndeletableFilesTest, ADeletionThatCantRemoveEverythingSaysSoAndGivesItBack) {
  write_server(folder("Nc"), "Nc");
  const json failed = call("delete_server", {{"name", "Nc"}});
  EXPECT_TRUE(failed.value("error", "").starts_with("Erreur suppression: ")) << failed.dump();

  // What is left is back under its name, with its record, listed and deletable again.
  EXPECT_EQ(names_in(root_ / "servers"), std::set<std::string>{"Nc"});
  EXPECT_EQ(testkit::read_text(folder("Nc") / "data" / "photo.jpg"), "photo");
  const json listed = call("list_servers", json::object())["value"];
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0].value("name", ""), "Nc");

  unlock();
  EXPECT_EQ(call("delete_server", {{"name", "Nc"}})["value"], "Serveur \"Nc\" supprimé.");
  EXPECT_TRUE(fs::is_empty(root_ / "servers"));
}

// What deletions left aside (one cut by a kill, some from before deletions gave back what
// they couldn't remove): a start-up removes each whole or puts it back under its server's
// name, with a suffix when that name is taken, the name's end cut (whole characters) when
// the suffix would make it too long for a folder name.
TEST_F(UndeletableFilesTest, AStartUpPutsBackWhatItCantRemove) {
  const fs::path servers = root_ / "servers";
  write_server(servers / ".zelvin-deleted..0123456789abcdef.Nc", "Nc");
  testkit::write_record(folder("Nc"), {{"name", "Nc"}, {"game", "palworld"}, {"status", "offline"}});
  write_server(servers / ".zelvin-deleted..00000000cafebabe", "Old");  // the name only in its record
  testkit::write_record(servers / ".zelvin-deleted..1111111111111111.Gone", {{"name", "Gone"}});
  testkit::write_text(servers / ".zelvin-deleted..1111111111111111.Gone" / "world" / "level.dat", "monde");
  std::string long_name;  // 254 bytes, one less than the longest folder name
  for (int i = 0; i < 127; ++i) long_name += "é";
  const std::string long_name_2 = long_name.substr(0, long_name.size() - 2) + "-2";
  write_server(servers / ".zelvin-deleted..2222222222222222", long_name);
  testkit::write_record(folder(long_name), {{"name", long_name}, {"game", "palworld"}, {"status", "offline"}});

  const json listed = call("list_servers", json::object())["value"];
  const std::set<std::string> names = {"Nc", "Nc-2", "Old", long_name, long_name_2};
  EXPECT_EQ(names_in(servers), names);
  std::set<std::string> listed_names;
  for (const json& server : listed) listed_names.insert(server.value("name", ""));
  EXPECT_EQ(listed_names, names) << listed.dump();
  EXPECT_EQ(testkit::read_text(folder(long_name_2) / "data" / "photo.jpg"), "photo");
  EXPECT_EQ(testkit::read_record(folder("Nc-2"))["game"], "minecraft");
  EXPECT_EQ(testkit::read_record(folder("Nc-2"))["name"], "Nc-2");
  EXPECT_EQ(testkit::read_text(folder("Nc-2") / "data" / "photo.jpg"), "photo");
  EXPECT_EQ(testkit::read_text(folder("Old") / "data" / "photo.jpg"), "photo");
}

}  // namespace
}  // namespace zelvin
