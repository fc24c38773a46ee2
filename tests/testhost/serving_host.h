#pragma once
// The test host as the tests start it: once per call, or serving on a port of its own.

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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

inline std::unique_ptr<ServingHost> serve(const std::filesystem::path& root) {
  auto started = platform::start_process(host_request({"--root", root.string(), "--port", "0"}));
  if (!started) throw std::runtime_error(started.error());
  auto host = std::make_unique<ServingHost>(std::move(started).value());
  auto out = host->child.take_stdout();
  std::string first_line;
  if (out->read_line(first_line) != platform::PipeReader::ReadStatus::Data) throw std::runtime_error("no first line");
  // "listening http://127.0.0.1:PORT token TOKEN\n", the token 32 hexadecimal digits.
  const std::string prefix = "listening http://127.0.0.1:";
  const std::size_t blank = first_line.find(" token ");
  const std::string token = blank == std::string::npos ? "" : first_line.substr(blank + 7);
  if (!first_line.starts_with(prefix) || token.size() != 33 || token.back() != '\n' ||
      token.find_first_not_of("0123456789abcdef") != 32) {
    throw std::runtime_error("first line: " + first_line);
  }
  host->port = std::stoi(first_line.substr(prefix.size(), blank - prefix.size()));
  host->token = token.substr(0, 32);
  return host;
}

inline httplib::Result post_text(httplib::Client& client, const std::string& body, const std::string& token) {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("X-Zelvin-Token", token);
  return client.Post("/invoke", headers, body, "application/json");
}
}  // namespace zelvin::testkit
