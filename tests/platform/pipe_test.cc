// Reading lines and chunks from a child's output, and writing its input within a limit.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/process.h"
#include "tests/platform/test_util.h"

namespace zelvin::platform {
namespace {

using test::TempDir;
using Status = PipeReader::ReadStatus;

// A reader over a child that prints `bytes` exactly.
struct Source {
  TempDir dir;
  std::optional<Child> child;
  std::optional<PipeReader> out;
  explicit Source(const std::string& bytes) {
    test::write_file(dir.path / "data", bytes);
    ProcessRequest request;
    request.program = "cat";
    request.args = {(dir.path / "data").string()};
    auto started = start_process(request);
    if (!started.ok()) throw std::runtime_error(started.error());
    child.emplace(std::move(started.value()));
    out = child->take_stdout();
  }
};

TEST(ReadLine, SplitsAfterEachLineFeedAndCutsLongLines) {
  const std::string k8(8192, 'k');
  const struct {
    const char* name;
    std::string input;
    std::size_t max_line;
    std::vector<std::string> lines;
  } cases[] = {
      {"crlf kept raw", "a\r\nb\n", 64 * 1024, {"a\r\n", "b\n"}},
      {"cr inside a line", "a\rb\n", 64 * 1024, {"a\rb\n"}},
      {"no final line feed", "x\ny", 64 * 1024, {"x\n", "y"}},
      {"empty lines", "\n\n\n", 64 * 1024, {"\n", "\n", "\n"}},
      {"empty stream", "", 64 * 1024, {}},
      {"lf last byte of the buffer", k8.substr(1) + "\nb\n", 64 * 1024, {k8.substr(1) + "\n", "b\n"}},
      {"lf first byte of the next buffer", k8 + "\nc", 64 * 1024, {k8 + "\n", "c"}},
      {"line over three buffers", std::string(20000, 'd') + "\n", 64 * 1024, {std::string(20000, 'd') + "\n"}},
      {"cut at the default limit", std::string(100000, 'e') + "\n", 64 * 1024,
       {std::string(65536, 'e'), std::string(100000 - 65536, 'e') + "\n"}},
      {"cut at a small limit", "abcdefghij\n", 4, {"abcd", "efgh", "ij\n"}},
      {"limit reached just before lf", "abcd\nz", 4, {"abcd", "\n", "z"}},
  };
  for (const auto& c : cases) {
    Source source(c.input);
    std::vector<std::string> got;
    std::string line;
    Status status;
    while ((status = source.out->read_line(line, c.max_line)) == Status::Data) got.push_back(line);
    EXPECT_EQ(status, Status::End) << c.name;
    EXPECT_EQ(got, c.lines) << c.name;
    EXPECT_EQ(source.out->read_line(line), Status::End) << c.name;
    EXPECT_EQ(line, "") << c.name;
    EXPECT_EQ(source.child->wait().code, 0);
  }
}

TEST(ReadSome, ReturnsBufferedBytesFirstThenTheRest) {
  std::string data = "first line\n";
  for (int i = 0; i < 1024 * 1024; ++i) data.push_back(static_cast<char>(i % 251));
  Source source(data);
  std::string line, chunk, all;
  ASSERT_EQ(source.out->read_line(line), Status::Data);
  EXPECT_EQ(line, "first line\n");
  all = line;
  Status status;
  while ((status = source.out->read_some(chunk, 5000)) == Status::Data) {
    ASSERT_FALSE(chunk.empty());
    ASSERT_LE(chunk.size(), 5000u);
    all += chunk;
  }
  EXPECT_EQ(status, Status::End);
  EXPECT_TRUE(chunk.empty());
  EXPECT_TRUE(all == data);
}

TEST(ReadLine, ClosedReaderFails) {
  Source source("x\n");
  source.out->close();
  std::string line;
  EXPECT_EQ(source.out->read_line(line), Status::Failed);
  EXPECT_EQ(source.out->read_some(line), Status::Failed);
}

ProcessRequest with_stdin(ProcessRequest request) {
  request.stdin_mode = Stream::Pipe;
  return request;
}

Child start(const ProcessRequest& request) {
  auto child = start_process(request);
  if (!child.ok()) throw std::runtime_error(child.error());
  return std::move(child.value());
}

TEST(WriteAll, WritesEverythingToAReadingChild) {
  Child child = start(with_stdin(test::sh("wc -c")));
  auto in = child.take_stdin();
  auto out = child.take_stdout();
  ASSERT_TRUE(in->write_all(std::string(3 * 1024 * 1024, 'w')).ok());
  in->close();
  std::string line;
  ASSERT_EQ(out->read_line(line), Status::Data);
  EXPECT_EQ(std::stol(line), 3 * 1024 * 1024);
  EXPECT_EQ(child.wait().code, 0);
}

TEST(WriteAll, GivesUpOnAChildThatDoesNotRead) {
  ProcessRequest request;
  request.program = "sleep";
  request.args = {"300"};
  Child child = start(with_stdin(request));
  auto in = child.take_stdin();
  const auto begin = std::chrono::steady_clock::now();
  auto written = in->write_all(std::string(4 * 1024 * 1024, 'x'), std::chrono::milliseconds(300));
  const auto took = std::chrono::steady_clock::now() - begin;
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().find("300 ms"), std::string::npos) << written.error();
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::seconds(10));
  child.end_tree();
  child.wait();
}

TEST(WriteAll, FailsOnceTheReaderIsGone) {
  Child child = start(with_stdin(test::sh("exit 0")));
  auto in = child.take_stdin();
  EXPECT_EQ(child.wait().code, 0);
  const auto begin = std::chrono::steady_clock::now();
  auto written = in->write_all("stop\n", std::chrono::seconds(30));
  ASSERT_FALSE(written.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
  EXPECT_EQ(written.error(), std::strerror(EPIPE));

  in->close();
  auto closed = in->write_all("again\n");
  EXPECT_FALSE(closed.ok());
}

}  // namespace
}  // namespace zelvin::platform
