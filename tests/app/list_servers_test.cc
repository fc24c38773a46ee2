#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "app/registry_commands.h"
#include "tests/app/fake_kinds.h"
#include "process/running_servers.h"
#include "platform/utf8_path.h"
#include "tests/app/record_files.h"
#include "tests/support/fake_programs.h"
#include "tests/support/temp_root.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;
using testkit::read_record;
using testkit::read_text;
using testkit::write_record;
using testkit::write_text;

// The listing as a map from folder name (taken from the record's "name") to record.
std::map<std::string, json> by_name(const json& list) {
  std::map<std::string, json> out;
  // A record that isn't an object has no name, so its JSON text is the key: the array [1, 2] is
  // found under "[1,2]". An object without a name goes under "?". Records with equal keys
  // overwrite each other, so the size of the map counts distinct keys.
  for (const json& value : list) out[value.is_object() ? value.value("name", "?") : value.dump()] = value;
  return out;
}

class ListServersTest : public ::testing::Test {
 protected:
  testkit::TempRoot root_;
  testkit::FakePrograms programs_;
  fs::path folder(const std::string& name) const { return root_.servers() / platform::utf8_path(name); }

  // A stand-in docker.exe found through a stand-in `where`; it reports a running
  // container in a folder holding the file "running", and logs how it was called.
  void install_docker() {
    // The container name comes padded on both sides, so a drive is only found up if the listing
    // accepts output that isn't exactly the name.
    const fs::path docker = programs_.add("docker.exe", "log " + (root_.outside() / "docker.log").string() +
                                                            "\nonfile running\nput {x0A} zelvin-app-1 {x0A}\non\nexit 3");
    // The path ends in a carriage return, as lines of the Windows `where` do; the lookup has to
    // drop it, or the path would name no existing file.
    programs_.add("where", "on docker\nout " + docker.string() + "{cr}\nexit 0\non\nexit 1");
  }
};

TEST_F(ListServersTest, NoServersFolderOrAFileInItsPlaceListsNothing) {
  EXPECT_EQ(app::list_servers(), json::array());
  // Puts a plain file at the very path of the servers folder, which works because nothing has made
  // that folder yet.
  write_text(root_.servers(), "pas un dossier");
  EXPECT_EQ(app::list_servers(), json::array());
  // The file has to go first: create_directories can't make a folder where a file stands.
  fs::remove(root_.servers());
  fs::create_directories(root_.servers());
  EXPECT_EQ(app::list_servers(), json::array());
}

// One listing over records in many states. Game servers are judged by the registry alone, so a
// stored "online" survives only for the name that is reserved while the listing runs.
TEST_F(ListServersTest, GameServersAreListedWithTheirStatusBroughtUpToDate) {
  write_record(folder("Offline"), {{"name", "Offline"}, {"game", "minecraft"}, {"status", "offline"}});
  write_record(folder("Stale"), {{"name", "Stale"}, {"game", "minecraft"}, {"status", "online"}, {"ram", 4}});
  write_record(folder("Held"), {{"name", "Held"}, {"game", "palworld"}, {"status", "online"}});
  write_record(folder("NoStatus"), {{"name", "NoStatus"}});
  write_record(folder("Installing"), {{"name", "Installing"}, {"status", "installing"}});
  write_record(folder("Error"), {{"name", "Error"}, {"status", "error"}, {"error_msg", "x"}});
  write_record(folder("Other"), {{"name", "Renamed"}, {"status", "online"}});  // name differs from folder
  write_record(folder("Anonymous"), {{"status", "online"}});
  write_record(folder("Array"), json::array({1, 2}));
  write_text(folder("Invalid") / "zelvin.json", "{pas du json");
  write_text(folder("Latin1") / "zelvin.json", "{\"name\":\"caf\xe9\"}");
  fs::create_directories(folder("Empty"));
  write_text(root_.servers() / "plain-file", "{}");
  // The raw text is kept, not the parsed record, so that a rewrite changing only the layout would
  // show too.
  const std::string no_status_text = read_text(folder("NoStatus") / "zelvin.json");
  const std::string invalid_text = read_text(folder("Invalid") / "zelvin.json");

  // A reservation is enough for the registry to count "Held" as running; no process is started.
  auto held = process::reserve_server_name("Held");
  ASSERT_TRUE(held);
  auto listed = by_name(app::list_servers());
  // Given back before the checks, since the registry outlives this test and a name left in it
  // would count as running in later ones.
  process::cancel_reservation("Held", *held);

  // Nine folders hold a file that parses, the array included. Left out are Invalid, Latin1 (a lone
  // \xe9 byte isn't valid UTF-8), Empty, and plain-file, which isn't a folder.
  EXPECT_EQ(listed.size(), 9u);
  EXPECT_EQ(listed["Offline"]["status"], "offline");
  EXPECT_EQ(listed["Stale"]["status"], "offline");
  // The whole record is compared, to show that correcting the status keeps the other fields, here
  // game and ram.
  EXPECT_EQ(read_record(folder("Stale")), (json{{"name", "Stale"}, {"game", "minecraft"}, {"status", "offline"}, {"ram", 4}}));
  EXPECT_EQ(listed["Held"]["status"], "online");
  EXPECT_EQ(read_record(folder("Held"))["status"], "online");
  EXPECT_EQ(listed["NoStatus"]["status"], "offline");
  EXPECT_EQ(read_text(folder("NoStatus") / "zelvin.json"), no_status_text);  // filled in the answer only
  EXPECT_EQ(listed["Installing"]["status"], "error");  // no creation of it runs
  EXPECT_EQ(listed["Error"]["status"], "error");
  // A server's name is its folder's: a record that names another, or none, is brought in line.
  EXPECT_EQ(listed["Other"]["status"], "offline");
  EXPECT_EQ(read_record(folder("Other")), (json{{"name", "Other"}, {"status", "offline"}}));
  EXPECT_EQ(listed["Anonymous"]["status"], "offline");
  EXPECT_EQ(read_record(folder("Anonymous")), (json{{"name", "Anonymous"}, {"status", "offline"}}));
  // A record that parses but isn't an object is passed on as it is, with no status or name added.
  EXPECT_EQ(listed["[1,2]"], json::array({1, 2}));
  EXPECT_EQ(read_text(folder("Invalid") / "zelvin.json"), invalid_text);
  EXPECT_FALSE(fs::exists(folder("Empty") / "zelvin.json"));
}

TEST_F(ListServersTest, AFolderThatADeletionSetAsideIsNotListed) {
  write_record(folder("Alpha"), {{"name", "Alpha"}, {"game", "minecraft"}, {"status", "offline"}});
  const fs::path aside = root_.servers() / ".zelvin-deleted..0123456789abcdef";
  write_record(aside, {{"name", "Beta"}, {"game", "minecraft"}, {"status", "online"}});
  const json listed = app::list_servers();
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["name"], "Alpha");
  // A listing that had visited this folder would have put the folder's own name in the record and
  // turned "online" to "offline"; the old name shows it was left alone.
  EXPECT_EQ(read_record(aside)["name"], "Beta");
}

TEST_F(ListServersTest, AServerStartedDuringTheListingStaysOnline) {
  // Learn the order in which the listing visits two folders, then put a drive in the
  // first one: its docker query holds the listing after the registry snapshot, while the
  // server recorded in the second folder is started.
  write_record(folder("A"), {{"name", "A"}});
  write_record(folder("B"), {{"name", "B"}});
  json order = app::list_servers();
  ASSERT_EQ(order.size(), 2u);
  // Directory order is unspecified, so the roles are given out by the order just seen. The folders
  // stay in place from here on and only their records are rewritten, so that the next listing
  // meets them in the same order.
  const std::string first = order[0]["name"], second = order[1]["name"];

  const fs::path marks = root_.outside();
  // The script leaves a mark once it is called, then blocks until the test writes "go". It prints
  // no container, so the drive counts as down.
  const fs::path docker =
      programs_.add("docker.exe", "write " + (marks / "started").string() + "\nwait " + (marks / "go").string());
  programs_.add("where", "out " + docker.string());
  write_record(folder(first), {{"name", first}, {"game", "nextcloud"}, {"status", "offline"}});
  // Stored as "online" while the registry doesn't know it yet: a listing that relied on its first
  // snapshot alone would write "offline" here.
  write_record(folder(second), {{"name", second}, {"game", "minecraft"}, {"status", "online"}});

  auto listing = std::async(std::launch::async, [] { return app::list_servers(); });
  // The wait has an end, so a listing that never asks docker fails the check below and doesn't
  // poll for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(marks / "started") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(fs::exists(marks / "started"));
  auto held = process::reserve_server_name(second);
  ASSERT_TRUE(held);
  // Comes after the reservation: once docker is let go, the listing moves on to the second folder,
  // and the name has to be held by then.
  write_text(marks / "go", "");
  auto listed = by_name(listing.get());
  process::cancel_reservation(second, *held);

  EXPECT_EQ(listed[second]["status"], "online");
  EXPECT_EQ(read_record(folder(second))["status"], "online");
  EXPECT_EQ(listed[first]["status"], "offline");
}

TEST_F(ListServersTest, AnInstallingRecordWithoutItsCreationIsAFailedInstall) {
  // One creation runs while the listing looks; the other folder was left "installing" by
  // a run of Zelvin that ended during its install.
  std::future<Result<std::string>> creation;
  testkit::InstallGate gate;
  // The install step of each kind waits at the gate, which keeps "Busy" in mid-creation for as
  // long as the test needs.
  testkit::FakeKinds kinds([&](const json&, const fs::path&) { return gate.pass(); });
  const json left = {{"name", "Left"}, {"game", "ark"}, {"status", "installing"}, {"ram", 4}};
  write_record(folder("Left"), left);
  write_record(folder("LeftDrive"), {{"name", "LeftDrive"}, {"game", "nextcloud"}, {"status", "installing"}});
  creation = std::async(std::launch::async, [] { return app::create_server({{"game", "ark"}, {"name", "Busy"}}); });
  // Without this wait the listing could run before the creation has written its "installing"
  // record.
  ASSERT_TRUE(gate.reached());

  auto listed = by_name(app::list_servers());
  const std::string interrupted =
      "Installation interrompue : Zelvin s'est arrêté avant la fin. Supprime ce serveur ou recrée-le.";
  EXPECT_EQ(listed["Busy"]["status"], "installing");
  EXPECT_EQ(read_record(folder("Busy"))["status"], "installing");
  // The expected record is the old one with two fields changed, so game and ram must survive the
  // correction.
  json failed = left;
  failed["status"] = "error";
  failed["error_msg"] = interrupted;
  EXPECT_EQ(listed["Left"], failed);
  EXPECT_EQ(read_record(folder("Left")), failed);
  EXPECT_EQ(listed["LeftDrive"]["status"], "error");
  EXPECT_EQ(read_record(folder("LeftDrive"))["error_msg"], interrupted);

  gate.open();
  ASSERT_TRUE(creation.get());
  EXPECT_EQ(read_record(folder("Busy"))["status"], "offline");
  // A failed creation can be made again over its folder.
  ASSERT_TRUE(app::create_server({{"game", "ark"}, {"name", "Left"}}));
  // The gate is open by now, so this second creation runs straight through and replaces the error
  // record.
  EXPECT_EQ(read_record(folder("Left"))["status"], "offline");
}

TEST_F(ListServersTest, TheDriveFollowsItsContainers) {
  install_docker();
  // A null status leaves the key out altogether, which is a different case from any stored value.
  auto drive = [](const std::string& name, const char* status) {
    json record = {{"name", name}, {"game", "nextcloud"}};
    if (status) record["status"] = status;
    return record;
  };
  write_record(folder("UpOffline"), drive("UpOffline", "offline"));
  write_text(folder("UpOffline") / "running", "");
  write_record(folder("DownOnline"), drive("DownOnline", "online"));
  write_record(folder("UpInstalling"), drive("UpInstalling", "installing"));
  write_text(folder("UpInstalling") / "running", "");
  write_record(folder("DownError"), drive("DownError", "error"));
  write_record(folder("DownNoStatus"), drive("DownNoStatus", nullptr));
  write_record(folder("UpNoStatus"), drive("UpNoStatus", nullptr));
  write_text(folder("UpNoStatus") / "running", "");
  const std::string down_no_status = read_text(folder("DownNoStatus") / "zelvin.json");

  auto listed = by_name(app::list_servers());
  EXPECT_EQ(listed["UpOffline"]["status"], "online");
  EXPECT_EQ(read_record(folder("UpOffline"))["status"], "online");
  EXPECT_EQ(listed["DownOnline"]["status"], "offline");
  EXPECT_EQ(read_record(folder("DownOnline"))["status"], "offline");
  EXPECT_EQ(listed["UpInstalling"]["status"], "error");  // no creation of it runs
  // A drive that is down keeps "error"; turning it to "offline" would hide the failure.
  EXPECT_EQ(listed["DownError"]["status"], "error");
  EXPECT_EQ(listed["DownNoStatus"]["status"], "offline");
  EXPECT_EQ(read_text(folder("DownNoStatus") / "zelvin.json"), down_no_status);
  EXPECT_EQ(listed["UpNoStatus"]["status"], "online");
  // Unlike DownNoStatus, where "offline" is filled in the answer only, a drive found up has its
  // missing status written to the record.
  EXPECT_EQ(read_record(folder("UpNoStatus"))["status"], "online");

  // One query per drive, about its web service, in its own folder, whatever its status.
  const std::string log = read_text(root_.outside() / "docker.log");
  for (const char* name : {"UpOffline", "DownOnline", "UpInstalling", "DownError", "DownNoStatus", "UpNoStatus"}) {
    // The log line holds the working folder, then the arguments, parted by "|". The separator in
    // front makes the match start at the beginning of the folder's name.
    EXPECT_NE(log.find(std::string(1, static_cast<char>(fs::path::preferred_separator)) + name +
                       "|compose|ps|--status|running|--format|{{.Name}}|app\n"),
              std::string::npos)
        << name << "\n" << log;
  }
}

TEST_F(ListServersTest, WithoutAUsableDockerEveryDriveIsDown) {
  write_record(folder("Drive"), {{"name", "Drive"}, {"game", "nextcloud"}, {"status", "online"}});
  write_text(folder("Drive") / "running", "");
  // A docker program that isn't docker.exe, and a docker.exe that isn't there.
#ifdef _WIN32
  const fs::path elsewhere = programs_.add("docker.cmd", "out up");
#else
  // This program always prints something, so if the listing used it the drive would appear to be
  // up.
  const fs::path elsewhere = programs_.add("docker", "out up");
#endif
  // In turn: `where` finds nothing, finds a program of another name, and names a docker.exe that
  // doesn't exist.
  const std::vector<std::string> where_bodies = {"exit 1", "out " + elsewhere.string(),
                                                 "out " + (root_.outside() / "docker.exe").string()};
  for (const std::string& where_body : where_bodies) {
    programs_.add("where", where_body);
    // Set back to "online" on each turn, because the listing before wrote "offline" and the checks
    // would then pass without any correction.
    write_record(folder("Drive"), {{"name", "Drive"}, {"game", "nextcloud"}, {"status", "online"}});
    json listed = app::list_servers();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["status"], "offline") << where_body;
    EXPECT_EQ(read_record(folder("Drive"))["status"], "offline");
  }
}

}  // namespace
}  // namespace zelvin
