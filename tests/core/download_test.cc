#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "core/file_io.h"
#include "core/http.h"
#include "tests/core/https_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/under_wine.h"

namespace zelvin::core {
namespace {

using testkit::entries;
using testkit::read_bytes;
using testkit::write_bytes;

class Download : public testkit::HttpsFixture {
 protected:
  std::filesystem::path dest_folder() const { return root_.root() / "dl" / "sub"; }
  std::filesystem::path dest() const { return dest_folder() / "file.bin"; }
};

TEST_F(Download, SucceedsAndReplacesWholly) {
  struct Case {
    const char* path;
    std::string body;
  };
  const Case cases[] = {{"/file", testkit::pattern(FILE_SIZE)},
                        {"/redirect", testkit::pattern(FILE_SIZE)},
                        {"/hop/10", "arrived"},
                        {"/status/299", "body of the status"},
                        {"/empty", ""},
                        {"/nocontent", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    write_bytes(dest(), std::string(FILE_SIZE + 10, 'x'));
    Result<void> done = download_file(url(c.path), dest());
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(read_bytes(dest()), c.body);
    EXPECT_EQ(entries(dest_folder()), "file.bin");
  }
}

// Every failure leaves no file behind, an earlier destination as it was, and (before a
// 2xx head) no folder either.
class DownloadFailure : public Download {
 protected:
  struct Case {
    std::string url;
    std::string error_prefix;  // the whole text for a status failure
    bool reached_body;
  };

  void expect_nothing_left(const Case& c) {
    SCOPED_TRACE(c.url);
    std::filesystem::remove_all(root_.root() / "dl");
    Result<void> done = download_file(c.url, dest());
    ASSERT_FALSE(done.ok());
    if (c.error_prefix.rfind("HTTP ", 0) == 0) {
      EXPECT_EQ(done.error(), c.error_prefix);
    } else {  // a fixed wording, then the client's description
      EXPECT_EQ(done.error().substr(0, c.error_prefix.size()), c.error_prefix) << done.error();
      EXPECT_GT(done.error().size(), c.error_prefix.size()) << "no description: " << done.error();
    }
    if (c.reached_body) {
      EXPECT_EQ(entries(dest_folder()), "");
    } else {
      EXPECT_FALSE(std::filesystem::exists(root_.root() / "dl"));
    }

    write_bytes(dest(), "earlier");
    EXPECT_FALSE(download_file(c.url, dest()).ok());
    EXPECT_EQ(read_bytes(dest()), "earlier");
    EXPECT_EQ(entries(dest_folder()), "file.bin");
  }
};

TEST_F(DownloadFailure, LeavesNothing) {
  const std::string bad = "ht!tp://nowhere";
  const Case cases[] = {
      {url("/status/404"), "HTTP 404 Not Found pour " + url("/status/404"), false},
      {url("/status/503"), "HTTP 503 Service Unavailable pour " + url("/status/503"), false},
      {url("/status/302"), "HTTP 302 Found pour " + url("/status/302"), false},  // no Location: final
      {url("/redirect-http"), "Erreur téléchargement (" + url("/redirect-http") + "): ", false},
      {url("/hop/11"), "Erreur téléchargement (" + url("/hop/11") + "): ", false},
      {bad, "Erreur téléchargement (" + bad + "): ", false},
      {url("/short"), "Erreur lecture: ", true},
  };
  for (const Case& c : cases) expect_nothing_left(c);
}

// A link is quoted without its user and password, on one line and cut short.
TEST_F(DownloadFailure, QuotesTheLinkShortAndWithoutCredentials) {
  const std::string missing = url("/status/404");
  const std::string with_secret = "https://user:secret@" + missing.substr(8);
  const std::string long_link = missing + "?" + std::string(400, 'q');
  const Case cases[] = {
      {with_secret, "HTTP 404 Not Found pour " + missing, false},
      {long_link, "HTTP 404 Not Found pour " + long_link.substr(0, 300) + "…", false},
      {"ht!tp://user:secret@nowhere/\r\n", "Erreur téléchargement (ht!tp://nowhere/  ): ", false},
  };
  for (const Case& c : cases) expect_nothing_left(c);

  Result<void> redirected = download_file(url("/redirect-http"), dest());
  ASSERT_FALSE(redirected.ok());
  EXPECT_EQ(redirected.error().find("secret"), std::string::npos) << redirected.error();
  EXPECT_LE(redirected.error().size(), 400u) << redirected.error();
}

TEST_F(DownloadFailure, CutChunkedBodyLeavesNothing) {
  if (testkit::under_wine()) {
    GTEST_SKIP() << "wine's WinHTTP takes a chunked body cut before its last chunk for a whole one";
  }
  expect_nothing_left({url("/chunked-cut"), "Erreur lecture: ", true});
}

TEST_F(Download, TlsRefusedWithoutTheTestCa) {
  Environment env = environment();
  env.ca_bundle.clear();
  set_environment(env);
  Result<void> done = download_file(url("/file"), dest());
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().rfind("Erreur téléchargement (" + url("/file") + "): ", 0), 0u) << done.error();
  EXPECT_FALSE(std::filesystem::exists(root_.root() / "dl"));
}

TEST_F(Download, FolderAndFileErrors) {
  write_bytes(root_.root() / "dl", "a file where a folder should be");
  Result<void> through_file = download_file(url("/file"), root_.root() / "dl" / "sub" / "f");
  ASSERT_FALSE(through_file.ok());
  EXPECT_EQ(through_file.error().rfind("Erreur dossier: ", 0), 0u) << through_file.error();

  std::filesystem::create_directories(root_.root() / "d" / "f");
  Result<void> onto_folder = download_file(url("/file"), root_.root() / "d" / "f");
  ASSERT_FALSE(onto_folder.ok());
  EXPECT_EQ(onto_folder.error().rfind("Erreur création fichier: ", 0), 0u) << onto_folder.error();
  EXPECT_EQ(entries(root_.root() / "d"), "f");
}

// The body reaches the disk while it is still arriving, and only under a temporary name.
TEST_F(Download, StreamsIntoTemporaryFile) {
  std::optional<Result<void>> done;
  std::thread download([&] { done = download_file(url("/gated"), dest()); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::uintmax_t seen = 0;
  while (seen < HALF_SIZE && std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dest_folder(), ec)) {
      if (entry.path() != dest()) seen = std::max(seen, entry.file_size(ec));
    }
    if (seen < HALF_SIZE) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(seen, HALF_SIZE);
  EXPECT_FALSE(std::filesystem::exists(dest()));
  gate_open_ = true;
  download.join();
  ASSERT_TRUE(done && done->ok()) << (done ? done->error() : "no answer");
  EXPECT_EQ(read_bytes(dest()), testkit::pattern(2 * HALF_SIZE));
  EXPECT_EQ(entries(dest_folder()), "file.bin");
}

TEST_F(Download, TooSlowIsAborted) {
  Environment env = environment();
  env.waits.download_low_speed_bytes = 1024;
  env.waits.download_low_speed_window = std::chrono::milliseconds(1000);
  set_environment(env);
  const auto start = std::chrono::steady_clock::now();
  Result<void> done = download_file(url("/trickle"), dest());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().rfind("Erreur lecture: ", 0), 0u) << done.error();
  EXPECT_EQ(entries(dest_folder()), "");
}

// The start-up sweep takes what downloads cut short by an earlier run left, but a download
// under way keeps its temporary file.
TEST_F(Download, TheSweepLeavesADownloadUnderWayItsFile) {
  namespace fs = std::filesystem;
  const fs::path folder = root_.root() / "steamcmd";
  const fs::path leftovers[] = {folder / ".steamcmd.zip.fedcba9876543210.tmp", folder / ".file.bin.00000000deadbeef.tmp"};
  for (const fs::path& file : leftovers) write_bytes(file, "cut");
  write_bytes(folder / "steamcmd.tmp", "kept");

  const fs::path under_way = folder / "file.bin";
  // Whether the download has made its own temporary file, beside the leftover of the same name.
  const auto own_temporary = [&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".file.bin.") && entry.path() != leftovers[1]) return true;
    }
    return false;
  };
  std::optional<Result<void>> done;
  std::thread download([&] { done = download_file(url("/gated"), under_way); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!own_temporary() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(own_temporary()) << entries(folder);

  remove_temporary_files(folder, any_of_names({"steamcmd.zip", "file.bin"}));
  for (const fs::path& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(own_temporary()) << entries(folder);
  gate_open_ = true;
  download.join();
  ASSERT_TRUE(done && done->ok()) << (done ? done->error() : "no answer");
  EXPECT_EQ(read_bytes(under_way), testkit::pattern(2 * HALF_SIZE));
  EXPECT_EQ(entries(folder), "file.bin,steamcmd.tmp");
}

}  // namespace
}  // namespace zelvin::core
