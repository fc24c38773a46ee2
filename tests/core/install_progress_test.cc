#include "core/install_progress.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/server_paths.h"
#include "tests/support/test_files.h"
#include "tests/support/temp_root.h"

namespace zelvin::core {
namespace {

using testkit::read_bytes;
using testkit::write_bytes;

TEST(InstallProgress, WrittenCompactWithTime) {
  testkit::TempRoot root;
  const auto folder = server_dir("s");
  std::filesystem::create_directories(folder);
  const std::uint64_t before = unix_now_secs();
  write_install_progress(folder, 100, "✓ Prêt \"vraiment\"");
  const std::uint64_t after = unix_now_secs();
  const std::string text = read_bytes(folder / "install_progress.json");
  const std::string head = R"({"msg":"✓ Prêt \"vraiment\"","step":100,"ts":)";
  ASSERT_EQ(text.substr(0, head.size()), head);
  ASSERT_EQ(text.back(), '}');
  const std::uint64_t ts = std::stoull(text.substr(head.size(), text.size() - head.size() - 1));
  EXPECT_GE(ts, before);
  EXPECT_LE(ts, after);
  ASSERT_TRUE(get_install_progress("s").ok());
  EXPECT_EQ(get_install_progress("s").value()["step"], 100);
}

TEST(InstallProgress, NoFolderNoFile) {
  testkit::TempRoot root;
  write_install_progress(server_dir("absent"), 5, "x");
  EXPECT_FALSE(std::filesystem::exists(root.servers()));
}

TEST(InstallProgress, Reading) {
  struct Case {
    const char* label;
    std::optional<std::string> file;  // nullopt: none
    std::optional<json> answer;       // nullopt: an error
  };
  const Case cases[] = {
      {"no file", std::nullopt, json(nullptr)},
      {"record", R"({"msg":"a","step":5,"ts":0})", json{{"msg", "a"}, {"step", 5}, {"ts", 0}}},
      {"array unchanged", "[1,2]", json::array({1, 2})},
      {"number unchanged", "42", json(42)},
      {"empty fails", "", std::nullopt},
      {"half-written fails", R"({"msg":"a","st)", std::nullopt},
      {"not UTF-8 reads as empty", "{\"msg\":\"\xff\"}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testkit::TempRoot root;
    const auto folder = server_dir("s");
    std::filesystem::create_directories(folder);
    if (c.file) write_bytes(folder / "install_progress.json", *c.file);
    Result<json> got = get_install_progress("s");
    if (c.answer) {
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(*got, *c.answer);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_TRUE(got.error().starts_with("JSON invalide à l'octet ")) << got.error();
    }
  }
  testkit::TempRoot root;
  EXPECT_TRUE(get_install_progress("no such server").value().is_null());
}

// A name the system can't open is answered as a missing record, never with a reader's
// words.
TEST(InstallProgress, ANameTheSystemCantOpenIsNoRecord) {
  testkit::TempRoot root;
  std::filesystem::create_directories(root.servers());
  Result<json> got = get_install_progress(std::string(300, 'a'));
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_TRUE(got->is_null());
}

}  // namespace
}  // namespace zelvin::core
