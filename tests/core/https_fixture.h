#pragma once
// A loopback HTTPS server with the routes core's HTTP tests use, and a temporary root whose
// environment trusts its test CA.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/http.h"
#include "core/json_text.h"

#include "tests/support/temp_root.h"
#include "tests/support/tls_test_server.h"

namespace zelvin::testkit {

// Byte i of the test files.
inline char pattern_byte(std::size_t i) { return static_cast<char>((i * 31 + i / 251) & 0xff); }
inline std::string pattern(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = pattern_byte(i);
  return body;
}

class HttpsFixture : public ::testing::Test {
 protected:
  static constexpr std::size_t FILE_SIZE = 300 * 1024;

  HttpsFixture() {
    httplib::Server& s = server_.server();
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("body of the status", "text/plain");
    });
    s.Get("/file", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(pattern(FILE_SIZE), "application/octet-stream");
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    s.Get("/nocontent", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Get("/redirect", [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(url("/file")); });
    s.Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      const int left = std::stoi(req.matches[1]);
      if (left == 0) res.set_content("arrived", "text/plain");
      else res.set_redirect(url("/hop/" + std::to_string(left - 1)), 307);
    });
    // Over http, with a password and a long query: an error that names it shows neither.
    s.Get("/redirect-http", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://user:secret@127.0.0.1:" + std::to_string(server_.port()) + "/file?" + std::string(400, 'q'));
    });
    // Declares 100000 bytes, sends half, then drops the connection.
    s.Get("/short", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100000, "application/octet-stream", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset >= 50000) return false;
        const std::string half = pattern(50000);
        return sink.write(half.data(), half.size());
      });
    });
    // Chunked, cut before its last chunk.
    s.Get("/chunked-cut", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= 50000) return false;
        const std::string part = pattern(50000);
        return sink.write(part.data(), part.size());
      });
    });
    // 16 bytes every 100 ms of a declared megabyte, until the client or the server gives up.
    s.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1 << 20, "application/octet-stream", [this](std::size_t, std::size_t, httplib::DataSink& sink) {
        if (server_.stopping()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return sink.write("0123456789abcdef", 16);
      });
    });
    // Sends the first half, waits until the test opens the gate, then sends the rest.
    s.Get("/gated", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(2 * HALF_SIZE, "application/octet-stream", [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset >= HALF_SIZE) {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (!gate_open_ && !server_.stopping() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }
        const std::string part = pattern(2 * HALF_SIZE).substr(offset < HALF_SIZE ? 0 : HALF_SIZE, HALF_SIZE);
        return sink.write(part.data(), part.size());
      });
    });
    // A JSON text of exactly REPLY_BYTES_LIMIT bytes, ["xx…x"], chunked: no length to go by.
    s.Get("/at-limit", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset == core::REPLY_BYTES_LIMIT) {
          sink.done();
          return true;
        }
        std::string part(std::min<std::size_t>(64 * 1024, core::REPLY_BYTES_LIMIT - offset), 'x');
        if (offset == 0) part.replace(0, 2, "[\"");
        if (offset + part.size() == core::REPLY_BYTES_LIMIT) part.replace(part.size() - 2, 2, "\"]");
        return sink.write(part.data(), part.size());
      });
    });
    // Chunked, without end: until the client leaves or the server stops.
    s.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [this](std::size_t, httplib::DataSink& sink) {
        static const std::string part = "[" + std::string(64 * 1024, ' ');
        return !server_.stopping() && sink.write(part.data(), part.size());
      });
    });
    // Declares one byte past the limit, then sends nothing until the server stops (two
    // minutes at most).
    s.Get("/declared-big", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(core::REPLY_BYTES_LIMIT + 1, "application/json",
                               [this](std::size_t, std::size_t, httplib::DataSink&) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!server_.stopping() && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
      });
    });
    s.Get("/latin1", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("\xe9t\xe9", "text/plain; charset=ISO-8859-1");
    });
    s.Get("/bad-utf8", [](const httplib::Request&, httplib::Response& res) { res.set_content("a\xff" "b", "text/plain"); });
    s.Get("/json", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(R"({"a": [1, "é"]})", "application/json");
    });
    s.Get("/notjson", [](const httplib::Request&, httplib::Response& res) { res.set_content("<html>", "text/html"); });
    s.Get("/ua", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("User-Agent"), "text/plain");
    });
    // The port the request came from: one per connection.
    s.Get("/peer-port", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    // Answers only when the server stops (two minutes at most).
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
      while (!server_.stopping() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      res.set_content("late", "text/plain");
    });
    // Holds each request slow_hop_hold_ before it redirects to /slow-hop/<N-1>; /slow-hop/0
    // never answers (until the server stops). Every request is counted.
    s.Get(R"(/slow-hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      ++slow_hop_hits_;
      const int left = std::stoi(req.matches[1]);
      const auto until = left == 0 ? std::chrono::steady_clock::now() + std::chrono::minutes(2)
                                   : std::chrono::steady_clock::now() + slow_hop_hold_.load();
      while (!server_.stopping() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      res.set_redirect(url("/slow-hop/" + std::to_string(std::max(0, left - 1))), 307);
    });
    // Answers with what the request carried.
    s.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      ++echo_hits_;
      const json seen = {{"body", req.body},
                         {"content_type", req.get_header_value("Content-Type")},
                         {"user_agent", req.get_header_value("User-Agent")},
                         {"auth", req.get_header_value("Authorization")}};
      res.status = 201;
      res.set_content(seen.dump(), "application/json");
    });
    s.Post("/post-redirect", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(url("/echo"), 307);
    });
    server_.start();
  }

  std::string url(const std::string& path) const { return server_.base_url() + path; }

  static constexpr std::size_t HALF_SIZE = 256 * 1024;
  std::atomic<bool> gate_open_{false};
  std::atomic<int> echo_hits_{0};
  std::atomic<std::chrono::milliseconds> slow_hop_hold_{std::chrono::milliseconds(0)};
  std::atomic<int> slow_hop_hits_{0};
  TlsTestServer server_;
  TempRoot root_{[this](core::Environment& env) { env.ca_bundle = server_.ca_bundle(); }};
};

}  // namespace zelvin::testkit
