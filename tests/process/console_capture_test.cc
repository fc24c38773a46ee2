#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "process/console_threads.h"

namespace zelvin::process {
namespace {

// Runs `script` with sh and captures one of its streams until the end, as a server's
// capture thread does.
std::vector<std::string> capture(const std::string& script, bool errors = false) {
  platform::ProcessRequest request;
  request.program = "sh";
  request.args = {"-c", script};
  request.stdout_mode = errors ? platform::Stream::Null : platform::Stream::Pipe;
  request.stderr_mode = errors ? platform::Stream::Pipe : platform::Stream::Null;
  Result<platform::Child> child = platform::start_process(request);
  EXPECT_TRUE(child.ok()) << (child.ok() ? "" : child.error());
  if (!child) return {};
  auto buffer = std::make_shared<ConsoleBuffer>();
  std::optional<platform::PipeReader> pipe = errors ? child->take_stderr() : child->take_stdout();
  std::thread thread(&console_capture_thread, buffer, std::move(*pipe));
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
      {"CR LF and LF", R"(printf 'one\r\ntwo\nthree\r\n')", {"one", "two", "three"}},
      {"CR inside or alone stays", R"(printf 'a\rb\nc\r\r\n\r\n')", {"a\rb", "c\r", ""}},
      {"empty lines", R"(printf '\n\nx\n\n')", {"", "", "x", ""}},
      {"last line without LF", R"(printf 'first\nlast')", {"first", "last"}},
      {"invalid UTF-8 replaced, capture goes on", R"(printf 'bad\377x\n\303\nok\n')",
       {"bad\xEF\xBF\xBDx", "\xEF\xBF\xBD", "ok"}},
      {"valid UTF-8 kept", R"(printf 'h\303\251 \342\202\254\n')", {"h\xC3\xA9 \xE2\x82\xAC"}},
      {"nothing at all", "true", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capture(c.script), c.lines) << c.what;
  }
}

TEST(ConsoleCapture, CutsLongLinesAndReadsStandardError) {
  const std::vector<std::string> lines =
      capture("head -c 70000 /dev/zero | tr '\\0' x; printf '\\nend\\n'");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(MAX_CONSOLE_LINE_BYTES, 'x'));
  EXPECT_EQ(lines[1], std::string(70000 - MAX_CONSOLE_LINE_BYTES, 'x'));
  EXPECT_EQ(lines[2], "end");

  EXPECT_EQ(capture("echo out; echo err >&2; printf 'e2\\r\\n' >&2", true),
            (std::vector<std::string>{"err", "e2"}));
}

}  // namespace
}  // namespace zelvin::process
