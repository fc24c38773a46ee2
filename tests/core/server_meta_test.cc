#include "core/server_meta.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "core/server_paths.h"
#include "tests/support/test_files.h"
#include "tests/support/temp_root.h"

namespace zelvin::core {
namespace {

using testkit::entries;
using testkit::read_bytes;
using testkit::write_bytes;

TEST(ServerMetaFileForm, ByteForByte) {
  testkit::TempRoot root;
  const auto folder = server_dir("s");
  std::filesystem::create_directories(folder);
  json value = json::parse(R"({"f": 8.0, "g": 0.2, "e": 1e300, "nested": {"arr": [1, {"k": "v"}, [], {}]}})");
  value["big"] = std::numeric_limits<std::uint64_t>::max();
  value["neg"] = std::numeric_limits<std::int64_t>::min();
  value["text"] = "é✓ \"q\" \\ / \x01\t\n";
  value["bad"] = "a\xff";
  value["empty_a"] = json::array();
  value["empty_o"] = json::object();
  ASSERT_TRUE(write_meta(folder, value).ok());
  EXPECT_EQ(read_bytes(folder / "zelvin.json"),
            "{\n"
            "  \"bad\": \"a\xEF\xBF\xBD\",\n"
            "  \"big\": 18446744073709551615,\n"
            "  \"e\": 1e+300,\n"
            "  \"empty_a\": [],\n"
            "  \"empty_o\": {},\n"
            "  \"f\": 8.0,\n"
            "  \"g\": 0.2,\n"
            "  \"neg\": -9223372036854775808,\n"
            "  \"nested\": {\n"
            "    \"arr\": [\n"
            "      1,\n"
            "      {\n"
            "        \"k\": \"v\"\n"
            "      },\n"
            "      [],\n"
            "      {}\n"
            "    ]\n"
            "  },\n"
            "  \"text\": \"é✓ \\\"q\\\" \\\\ / \\u0001\\t\\n\"\n"
            "}");
  EXPECT_EQ(entries(folder), "zelvin.json");  // no temporary file left beside it
}

TEST(ServerMetaRead, Problems) {
  testkit::TempRoot root;
  const auto folder = server_dir("s");
  EXPECT_EQ(std::get<MetaReadFailure>(read_meta(folder)).problem, MetaProblem::Missing);
  write_bytes(folder / "zelvin.json", "{\"a\":");
  EXPECT_EQ(std::get<MetaReadFailure>(read_meta(folder)).problem, MetaProblem::Invalid);
  write_bytes(folder / "zelvin.json", "{\"a\":\"\xff\"}");
  EXPECT_EQ(std::get<MetaReadFailure>(read_meta(folder)).problem, MetaProblem::Unreadable);
  std::filesystem::remove(folder / "zelvin.json");
  std::filesystem::create_directory(folder / "zelvin.json");
  EXPECT_EQ(std::get<MetaReadFailure>(read_meta(folder)).problem, MetaProblem::Unreadable);
}

// A record nested `levels` deep: an object whose "deep" member is the arrays inside it.
std::string nested_record(std::size_t levels) {
  return "{\"deep\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

TEST(ServerMetaRead, RefusesARecordNestedTooDeep) {
  testkit::TempRoot root;
  const auto folder = server_dir("s");
  write_bytes(folder / "zelvin.json", nested_record(MAX_JSON_DEPTH));
  EXPECT_TRUE(std::holds_alternative<json>(read_meta(folder)));
  for (std::size_t levels : {MAX_JSON_DEPTH + 1, std::size_t{50'000}}) {
    SCOPED_TRACE(levels);
    const std::string text = nested_record(levels);
    write_bytes(folder / "zelvin.json", text);
    const MetaRead read = read_meta(folder);
    ASSERT_TRUE(std::holds_alternative<MetaReadFailure>(read));
    EXPECT_EQ(std::get<MetaReadFailure>(read).problem, MetaProblem::Invalid);
    EXPECT_EQ(std::get<MetaReadFailure>(read).detail, too_deep_text());
    set_server_status("s", "offline");
    EXPECT_EQ(read_bytes(folder / "zelvin.json"), text) << "nothing rewrites it";
  }
}

TEST(WriteMeta, RemovesWhatAnEndedWriteLeftBehind) {
  testkit::TempRoot root;
  const auto folder = server_dir("s");
  write_bytes(folder / "zelvin.json", "{}");
  for (const char* name : {".zelvin.json.0123456789abcdef.tmp", ".zelvin.json.notes.tmp", "other.tmp"}) {
    write_bytes(folder / name, "{\"status\":");
  }
  set_server_status("s", "offline");
  EXPECT_EQ(entries(folder), ".zelvin.json.notes.tmp,other.tmp,zelvin.json");
  EXPECT_EQ(read_bytes(folder / "zelvin.json"), "{\n  \"status\": \"offline\"\n}");
}

struct StatusCase {
  const char* label;
  std::optional<std::string> before;  // nullopt: no zelvin.json
  std::optional<std::string> after;   // nullopt: still none
};

TEST(SetServerStatus, Cases) {
  const StatusCase cases[] = {
      {"no file", std::nullopt, std::nullopt},
      {"invalid JSON untouched", "{\"status\": \"online\",", "{\"status\": \"online\","},
      {"empty file untouched", "", ""},
      {"not UTF-8 untouched", "{\"a\": \"\xff\"}", "{\"a\": \"\xff\"}"},
      {"array rewritten unchanged", "[1,2]", "[\n  1,\n  2\n]"},
      {"number rewritten unchanged", "3", "3"},
      {"only status changes",
       R"({"status":3,"error_msg":"boom","ram":8,"x":{"y":[1.5]}})",
       "{\n  \"error_msg\": \"boom\",\n  \"ram\": 8,\n  \"status\": \"offline\",\n  \"x\": {\n    \"y\": [\n"
       "      1.5\n    ]\n  }\n}"},
      {"status added", "{}", "{\n  \"status\": \"offline\"\n}"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.label);
    testkit::TempRoot root;
    const auto folder = server_dir("s");
    std::filesystem::create_directories(folder);
    if (c.before) write_bytes(folder / "zelvin.json", *c.before);
    set_server_status("s", "offline");
    if (c.after) {
      EXPECT_EQ(read_bytes(folder / "zelvin.json"), *c.after);
    }
    EXPECT_EQ(entries(folder), c.after ? "zelvin.json" : "");
  }
}

TEST(SetServerStatus, CreatesNoFolder) {
  testkit::TempRoot root;
  set_server_status("absent", "online");
  EXPECT_FALSE(std::filesystem::exists(root.servers()));
}

TEST(EditMeta, OutcomesAndRecord) {
  testkit::TempRoot root;
  const auto folder = server_dir("s");
  MetaEditResult missing = edit_meta(folder, [](json&) { return true; });
  EXPECT_EQ(missing.status, MetaEditStatus::ReadFailed);
  EXPECT_EQ(missing.read_failure.problem, MetaProblem::Missing);
  EXPECT_FALSE(std::filesystem::exists(folder));

  std::filesystem::create_directories(folder);
  write_bytes(folder / "zelvin.json", "not json");
  MetaEditResult replaced = edit_meta(
      folder,
      [](json& record) {
        EXPECT_TRUE(record.is_null());
        record = {{"name", "s"}};
        return true;
      },
      WhenUnusable::EditNull);
  EXPECT_EQ(replaced.status, MetaEditStatus::Written);
  EXPECT_EQ(read_bytes(folder / "zelvin.json"), "{\n  \"name\": \"s\"\n}");

  MetaEditResult unchanged = edit_meta(folder, [](json& record) {
    record["lost"] = true;
    return false;
  });
  EXPECT_EQ(unchanged.status, MetaEditStatus::Unchanged);
  EXPECT_EQ(read_bytes(folder / "zelvin.json"), "{\n  \"name\": \"s\"\n}");
}

// The record can't be replaced (it is a folder holding a file): the write fails, the
// temporary file goes, and nothing else changes.
TEST(EditMeta, WriteFailure) {
  testkit::TempRoot root;
  const auto folder = server_dir("s");
  write_bytes(folder / "zelvin.json" / "inside", "x");
  MetaEditResult result = edit_meta(
      folder,
      [](json& record) {
        record = {{"a", 1}};
        return true;
      },
      WhenUnusable::EditNull);
  EXPECT_EQ(result.status, MetaEditStatus::WriteFailed);
  EXPECT_FALSE(result.write_error.empty());
  EXPECT_EQ(result.record, json({{"a", 1}}));
  EXPECT_EQ(entries(folder), "zelvin.json");
  EXPECT_EQ(read_bytes(folder / "zelvin.json" / "inside"), "x");
}

// Concurrent edits of one record, from edit_meta and set_server_status, lose no key.
TEST(EditMeta, ConcurrentEditsLoseNothing) {
  testkit::TempRoot root;
  const auto folder = server_dir("s");
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(write_meta(folder, json::object()).ok());
  constexpr int THREADS = 6, EDITS = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([t, &folder] {
      for (int i = 0; i < EDITS; ++i) {
        // Not "k" + std::string: GCC 12 warns falsely (-Wrestrict) on that form when optimising.
        const std::string key = std::string("k").append(std::to_string(t)).append("_").append(std::to_string(i));
        (void)edit_meta(folder, [&key](json& record) {
          record[key] = true;
          return true;
        });
        set_server_status("s", i % 2 ? "online" : "offline");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const json record = std::get<json>(read_meta(folder));
  EXPECT_EQ(record.size(), THREADS * EDITS + 1u);
  EXPECT_EQ(entries(folder), "zelvin.json");
}

// A record read while another thread replaces it is always read whole: the old one or the
// new one. (On Windows a read opened just after a replace, while the writer still held its
// file, was refused as shared wrongly, and the server was listed as unreadable.)
TEST(ReadMeta, AReadDuringReplacesAlwaysFindsARecord) {
  testkit::TempRoot root;
  const auto folder = server_dir("s");
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(write_meta(folder, json{{"status", "offline"}}).ok());
  std::atomic<bool> done = false;
  std::thread writer([&] {
    for (int i = 0; !done; ++i) set_server_status("s", i % 2 ? "online" : "offline");
  });
  int failures = 0;
  std::string first_failure;
  for (int i = 0; i < 2000; ++i) {
    MetaRead read = read_meta(folder);
    if (const auto* failure = std::get_if<MetaReadFailure>(&read)) {
      if (failures++ == 0) first_failure = failure->detail;
    }
  }
  done = true;
  writer.join();
  EXPECT_EQ(failures, 0) << first_failure;
}

// On Windows "Alpha" and "alpha" are one folder, so an edit under one spelling waits for an
// edit under the other, and neither loses what the other wrote.
#ifdef _WIN32
TEST(EditMeta, EverySpellingOfOneFolderSharesItsLock) {
  testkit::TempRoot root;
  std::filesystem::create_directories(server_dir("Alpha"));
  ASSERT_TRUE(write_meta(server_dir("Alpha"), json::object()).ok());
  std::thread other;
  std::atomic<bool> other_done = false;
  (void)edit_meta(server_dir("Alpha"), [&](json& record) {
    record["first"] = true;
    other = std::thread([&] {
      (void)edit_meta(server_dir("aLPHA"), [](json& r) {
        r["second"] = true;
        return true;
      });
      other_done = true;
    });
    // A separate lock lets the other edit write in the meantime, and this one then writes
    // over it.
    for (int i = 0; i < 50 && !other_done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
  });
  other.join();
  const json record = std::get<json>(read_meta(server_dir("Alpha")));
  EXPECT_EQ(record, (json{{"first", true}, {"second", true}}));
}
#endif

}  // namespace
}  // namespace zelvin::core
