// zelvin-testhost --page serves the window's page files, the markup with the window's two
// scripts in its head.
#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>
#include <sstream>
#include <string>

#include "core/json_text.h"
#include "platform/process.h"
#include "shell/injected_scripts.h"
#include "shell/page_files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zelvin;

struct Host {
  testkit::TempDir root;
  std::optional<platform::Child> child;
  int port = 0;
  std::string token;

  explicit Host(bool page) {
    platform::ProcessRequest request;
    request.program = ZELVIN_TESTHOST;
    request.args = {"--root", root.path().string()};
    if (page) request.args.push_back("--page");
    auto started = platform::start_process(request);
    if (!started) throw std::runtime_error(started.error());
    child.emplace(std::move(started).value());
    std::string line;
    auto out = child->take_stdout();
    if (!out || out->read_line(line) != platform::PipeReader::ReadStatus::Data) throw std::runtime_error("no banner");
    std::istringstream banner(line);  // listening http://127.0.0.1:PORT token TOKEN
    std::string word, address;
    banner >> word >> address >> word >> token;
    port = std::stoi(address.substr(address.rfind(':') + 1));
  }
  ~Host() {
    child->end_tree();
    child->wait();
  }

  httplib::Result get(const std::string& path, const std::string& host_header = "") {
    httplib::Client client("127.0.0.1", port);
    httplib::Headers headers;
    if (!host_header.empty()) headers.emplace("Host", host_header);
    return client.Get(path, headers);
  }
};

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(TesthostPage, ServesThePageFilesWithTheScriptsAtTheTopOfTheHead) {
  Host host(true);
  const std::string plain = shell::read_page_file("/index.html").value();
  auto markup = host.get("/index.html");
  ASSERT_TRUE(markup);
  EXPECT_EQ(markup->status, 200);
  EXPECT_EQ(markup->get_header_value("Content-Type"), "text/html; charset=utf-8");

  const std::size_t head_end = plain.find("<head>") + 6;
  ASSERT_GT(markup->body.size(), plain.size());
  const std::string injected = markup->body.substr(head_end, markup->body.size() - plain.size());
  EXPECT_EQ(markup->body.substr(0, head_end), plain.substr(0, head_end));
  EXPECT_EQ(markup->body.substr(head_end + injected.size()), plain.substr(head_end));
  EXPECT_TRUE(injected.starts_with("<script>") && injected.ends_with("</script>"));
  EXPECT_EQ(count(injected, "</script>"), 2u);  // neither script ends its element early
  EXPECT_NE(injected.find(shell::CORE_INTERFACE_SOURCE), std::string::npos);
  EXPECT_NE(injected.find(shell::OPENER_CLICK_SOURCE), std::string::npos);
  EXPECT_NE(injected.find(core::render_compact(json(host.token))), std::string::npos);

  for (const char* key : {"/styles.css", "/main.js"}) {
    auto file = host.get(key);
    ASSERT_TRUE(file) << key;
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->get_header_value("Content-Type"), shell::content_type_for(key));
    EXPECT_TRUE(file->body == shell::read_page_file(key).value()) << key;
  }
  for (const char* missing : {"/", "/nope.js", "/index.htm"}) {
    auto file = host.get(missing);
    ASSERT_TRUE(file) << missing;
    EXPECT_EQ(file->status, 404) << missing;
  }
}

TEST(TesthostPage, TheTokenGoesOnlyToRequestsAddressedToTheHost) {
  Host host(true);
  for (const std::string name : {"127.0.0.1", "localhost"}) {
    auto ok = host.get("/index.html", name + ":" + std::to_string(host.port));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200) << name;
  }
  for (const std::string& name : {"evil.example:" + std::to_string(host.port), std::string("127.0.0.1:1"), std::string("127.0.0.1")}) {
    auto refused = host.get("/index.html", name);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403) << name;
    EXPECT_EQ(refused->body.find(host.token), std::string::npos);
  }
}

TEST(TesthostPage, WithoutTheFlagThereIsNoPage) {
  Host host(false);
  auto markup = host.get("/index.html");
  ASSERT_TRUE(markup);
  EXPECT_EQ(markup->status, 404);
}

}  // namespace
