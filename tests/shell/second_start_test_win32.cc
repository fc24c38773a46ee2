// A second start of the program itself while a first one holds its root folder: zelvin.exe
// (the test's copy, beside the stand-in web view loader) under wine. This test holds the
// claim, as the first Zelvin does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/json_text.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/system.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zelvin;
namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SecondStart, EndsAtOnceWithoutAWindowAndTouchesNothing) {
  if (!platform::env_var("DISPLAY")) GTEST_SKIP() << "needs a display (Xvfb)";
  testkit::TempDir dir;
  const fs::path folder = dir.path() / "stand-in";
  const fs::path root = dir.path() / "root";
  const fs::path record = root / "servers" / "Alpha" / "zelvin.json";
  fs::create_directories(folder);
  fs::create_directories(record.parent_path());
  // A record that a Zelvin listing its servers would show offline and rewrite.
  const std::string written = json{{"name", "Alpha"}, {"game", "palworld"}, {"status", "online"}}.dump();
  std::ofstream(record, std::ios::binary) << written;
  std::ofstream(folder / "play.json", std::ios::binary) << json{{"pages", {"/index.html"}}}.dump();
  ASSERT_TRUE(platform::claim_single_instance(root));

  platform::ProcessRequest request;
  request.program = (fs::path(ZELVIN_STAND_IN_PROGRAM_DIR) / "zelvin.exe").string();
  request.working_dir = folder;
  request.extra_env = {{"ZELVIN_STAND_IN_FOLDER", folder.string()},
                       {"ZELVIN_TEST_ROOT", root.string()},
                       {"LOCALAPPDATA", (dir.path() / "local").string()}};
  // At once: a limit that the second start never comes near.
  request.time_limit = std::chrono::seconds(90);
  auto run = platform::run_to_completion(request);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_FALSE(run->timed_out) << "the second start stayed open";
  EXPECT_EQ(run->status.code, 0) << run->stderr_text;
  EXPECT_FALSE(fs::exists(folder / "report.jsonl")) << "it made a web view: " << read_text(folder / "report.jsonl");
  EXPECT_EQ(read_text(record), written);
  EXPECT_FALSE(fs::exists(dir.path() / "local")) << "it made the web view's profile";
}

}  // namespace
