#include "core/server_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/install_progress.h"
#include "core/server_meta.h"
#include "platform/text.h"
#include "platform/utf8_path.h"
#include "tests/support/test_files.h"
#include "tests/support/temp_root.h"

namespace zelvin::core {
namespace {

using testkit::read_bytes;
using testkit::write_bytes;

TEST(ServerPaths, ServerDirIsOneComponentUnderServers) {
  testkit::TempRoot root;
  EXPECT_EQ(root_dir(), root.root());
  EXPECT_EQ(servers_dir(), root.root() / "servers");
  EXPECT_EQ(server_dir("Mon serveur é"), root.root() / "servers" / platform::utf8_path("Mon serveur é"));
  EXPECT_FALSE(std::filesystem::exists(servers_dir()));  // forming paths creates nothing
}

TEST(ServerPaths, PlainNames) {
  for (const std::string name : {"a", "Mon serveur", "a.b", "..a", " x", ". a", "é✓", "C", "-", "CONSOLE", "COM10", "x.CON"}) {
    EXPECT_TRUE(is_plain_folder_name(name)) << name;
    EXPECT_TRUE(is_windows_folder_name(name)) << name;
    EXPECT_EQ(server_folder(name).value(), server_dir(name)) << name;
  }
}

// Names that must designate no folder. A record sits in the root itself (what "servers/.."
// would reach) and one in servers/ (what "servers/x/.." would reach): neither may change.
void expect_reaching_nothing(const std::vector<std::string>& names) {
  testkit::TempRoot root;
  const std::string record = "{\n  \"name\": \"root\",\n  \"status\": \"offline\"\n}";
  const std::string progress = R"({"msg":"root","step":1,"ts":0})";
  for (const auto& folder : {root.root(), root.servers(), root.servers() / "x"}) {
    write_bytes(folder / "zelvin.json", record);
    write_bytes(folder / "install_progress.json", progress);
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    EXPECT_FALSE(is_plain_folder_name(name));
    Result<std::filesystem::path> folder = server_folder(name);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Serveur \"" + name + "\" introuvable.");
    set_server_status(name, "online");
    Result<json> got = get_install_progress(name);
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(got->is_null());
  }
  for (const auto& folder : {root.root(), root.servers(), root.servers() / "x"}) {
    EXPECT_EQ(read_bytes(folder / "zelvin.json"), record) << folder;
    EXPECT_EQ(read_bytes(folder / "install_progress.json"), progress) << folder;
  }
}

TEST(ServerPaths, NamesThatReachAnotherFolderReachNothing) {
  expect_reaching_nothing({"",    ".",    "..",   "...",  " ",    ". .",  " .. ", "a/b",
                           "../x", "x/..", "a\\b", "..\\x", "C:",   "C:x",  "x:",   "/",
                           "\\",   std::string("..\0x", 4), std::string("x\0", 2)});
}

// What no Windows folder is called, and names Windows turns into another folder or a
// device: refused as new names everywhere; on Windows they reach nothing, elsewhere the
// folder of that name.
TEST(ServerPaths, WhatNoWindowsFolderIsCalled) {
  const std::vector<std::string> names = {"a\tb", "a\nb", "\x1f", "a\x7f", "a*b", "a?b",     "a\"b",     "a<b",   "a>b",
                                          "a|b",  "x ",   "x.",   "CON",  "nul", "NUL.txt", "Com1", "LPT9.a", "AUX .x"};
  for (const std::string& name : names) EXPECT_FALSE(is_windows_folder_name(name)) << ::testing::PrintToString(name);
#ifdef _WIN32
  expect_reaching_nothing(names);
#else
  testkit::TempRoot root;
  for (const std::string& name : names) EXPECT_EQ(server_folder(name).value(), server_dir(name)) << name;
#endif
}

TEST(ServerPaths, PathTextIsUtf8) {
  EXPECT_EQ(path_text(platform::utf8_path("/a/é ✓")), "/a/é ✓");
}

// A name that is no Unicode text (a lone surrogate on Windows, a stray byte elsewhere)
// still has a text, not valid UTF-8, that leads back to it.
TEST(ServerPaths, PathTextOfANameThatIsNoUnicode) {
#ifdef _WIN32
  const std::filesystem::path odd = std::filesystem::path(L"C:\\Java") / (std::wstring(L"jdk-") + wchar_t(0xD800));
#else
  const std::filesystem::path odd = std::filesystem::path("/java") / "jdk-\xFF";
#endif
  const std::string text = path_text(odd);
  EXPECT_FALSE(platform::is_valid_utf8(text));
  EXPECT_EQ(platform::utf8_path(text), odd);
}

}  // namespace
}  // namespace zelvin::core
