#pragma once
// The test host as the tests start it: once per call, or serving on a port of its own.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "platform/process.h"

namespace zelvin::testkit {

inline platform::ProcessRequest host_request(std::vector<std::string> args) {
  platform::ProcessRequest request;
  request.program = ZELVIN_TESTHOST_BIN;
  request.args = std::move(args);
  return request;
}

struct ServingHost {
  explicit ServingHost(platform::Child started) : child(std::move(started)) {}
  platform::Child child;
  int port = 0;
  std::string token;

  ~ServingHost() {
    child.end_tree();
    child.wait();
  }
};

// A host started from `request` (stdout piped) whose first line was read: the child, the
// reader of its standard output (kept open while the host runs), its port and token. Throws
// when the host doesn't start or its first line isn't the listening line.
struct StartedHost {
  platform::Child child;
  platform::PipeReader out;
  int port = 0;
  std::string token;
};

inline StartedHost start_serving(platform::ProcessRequest request) {
  request.stdout_mode = platform::Stream::Pipe;
  auto started = platform::start_process(request);
  if (!started) throw std::runtime_error(started.error());
  platform::Child child = std::move(started).value();
  std::optional<platform::PipeReader> out = child.take_stdout();
  std::string first_line;
  if (!out || out->read_line(first_line) != platform::PipeReader::ReadStatus::Data) {
    throw std::runtime_error("the test host printed no first line");
  }
  std::smatch match;
  if (!std::regex_match(first_line, match, std::regex("listening http://127\\.0\\.0\\.1:(\\d+) token ([0-9a-f]{32})\n"))) {
    throw std::runtime_error("first line: " + first_line);
  }
  return StartedHost{std::move(child), std::move(*out), std::stoi(match[1]), match[2]};
}

inline std::unique_ptr<ServingHost> serve(const std::filesystem::path& root) {
  StartedHost started = start_serving(host_request({"--root", root.string(), "--port", "0"}));
  auto host = std::make_unique<ServingHost>(std::move(started.child));
  host->port = started.port;
  host->token = started.token;
  return host;
}

inline httplib::Result post_text(httplib::Client& client, const std::string& body, const std::string& token) {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("X-Zelvin-Token", token);
  return client.Post("/invoke", headers, body, "application/json");
}

// One command through the bridge: its answer, {"ok": ..., "value"|"error": ...}; null when
// no answer came.
inline json call_host(httplib::Client& client, const std::string& token, const std::string& cmd, const json& args) {
  auto res = client.Post("/invoke", httplib::Headers{{"X-Zelvin-Token", token}},
                         json{{"cmd", cmd}, {"args", args}}.dump(), "application/json");
  if (!res || res->status != 200) return nullptr;
  return json::parse(res->body);
}

// The answer's value, failing the test when the command answered an error.
inline json answer_value(const json& answer, const std::string& cmd) {
  EXPECT_TRUE(answer.is_object() && answer.value("ok", false)) << cmd << " " << answer.dump();
  return answer.is_object() && answer.contains("value") ? answer["value"] : json();
}
}  // namespace zelvin::testkit
