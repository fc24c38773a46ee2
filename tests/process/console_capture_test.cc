#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "process/console_threads.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_dir.h"

namespace zelvin::process {
namespace {

// Runs a stand-in with `script` and captures one of its streams until the end, as a
// server's capture thread does.
std::vector<std::string> capture(const std::string& script, bool errors = false) {
  const testkit::TempDir dir;
  platform::ProcessRequest request;
  request.program = testkit::write_stand_in(dir.path() / testkit::program_file_name("server"), script).string();
  request.stdout_mode = errors ? platform::Stream::Null : platform::Stream::Pipe;
  request.stderr_mode = errors ? platform::Stream::Pipe : platform::Stream::Null;
  Result<platform::Child> child = platform::start_process(request);
  EXPECT_TRUE(child.ok()) << (child.ok() ? "" : child.error());
  if (!child) return {};
  auto buffer = std::make_shared<ConsoleBuffer>();
  std::optional<platform::PipeReader> pipe = errors ? child->take_stderr() : child->take_stdout();
  std::thread thread(&console_capture_thread, ConsoleFeed(buffer), std::move(*pipe));
  thread.join();
  (void)child->wait();
  return buffer->lock().lines_from(0);
}

TEST(ConsoleCapture, SplitsLinesAsTheConsoleShowsThem) {
  struct Case {
    const char* what;
    const char* script;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"CR LF and LF", "put one{cr}{x0A}two{x0A}three{cr}{x0A}", {"one", "two", "three"}},
      {"CR inside or alone stays", "put a{cr}b{x0A}c{cr}{cr}{x0A}{cr}{x0A}", {"a\rb", "c\r", ""}},
      {"empty lines", "put {x0A}{x0A}x{x0A}{x0A}", {"", "", "x", ""}},
      {"last line without LF", "put first{x0A}last", {"first", "last"}},
#ifdef _WIN32
      // Read in the console's OEM code page, as cmd writes (437 and 850 alike here).
      {"not UTF-8: OEM text, capture goes on", "put bad{xFF}x{x0A}{xC3}{x0A}ok{x0A}",
       {"bad\xC2\xA0x", "\xE2\x94\x9C", "ok"}},
#else
      {"invalid UTF-8 replaced, capture goes on", "put bad{xFF}x{x0A}{xC3}{x0A}ok{x0A}",
       {"bad\xEF\xBF\xBDx", "\xEF\xBF\xBD", "ok"}},
#endif
      {"valid UTF-8 kept", "put h{xC3}{xA9} {xE2}{x82}{xAC}{x0A}", {"h\xC3\xA9 \xE2\x82\xAC"}},
      {"nothing at all", "exit 0", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capture(c.script), c.lines) << c.what;
  }
}

TEST(ConsoleCapture, CutsLongLinesAndReadsStandardError) {
  const std::vector<std::string> lines =
      capture("put " + std::string(70000, 'x') + "{x0A}end{x0A}");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(MAX_CONSOLE_LINE_BYTES, 'x'));
  EXPECT_EQ(lines[1], std::string(70000 - MAX_CONSOLE_LINE_BYTES, 'x'));
  EXPECT_EQ(lines[2], "end");

  EXPECT_EQ(capture("out out\nerr err\nerr e2{cr}", true),
            (std::vector<std::string>{"err", "e2"}));
}

}  // namespace
}  // namespace zelvin::process
