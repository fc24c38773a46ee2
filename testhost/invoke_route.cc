#include "testhost/invoke_route.h"

#include <httplib.h>

#include <charconv>
#include <cstdint>

#include "core/json_text.h"
#include "testhost/invoke_call.h"

namespace zelvin::testhost {
namespace {

// Compares in time that does not depend on where the texts differ.
bool same_token(const std::string& sent, const std::string& token) {
  if (sent.size() != token.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(sent[i] ^ token[i]);
  return diff == 0;
}

void reply(httplib::Response& res, int status, std::string body) {
  res.status = status;
  res.body = std::move(body);
  res.set_header("Content-Type", "application/json; charset=utf-8");
}

std::string refusal(const std::string& text) {
  return R"({"ok":false,"error":)" + core::render_compact(json(text)) + "}";
}

bool holds_token(const httplib::Request& req, const std::string& token) {
  return req.has_header("X-Zelvin-Token") && same_token(req.get_header_value("X-Zelvin-Token"), token);
}

// The Content-Length the client announced; 0 without one (a chunked body is capped as
// it is read).
std::uint64_t announced_size(const httplib::Request& req) {
  const std::string text = req.get_header_value("Content-Length");
  std::uint64_t size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (error == std::errc::result_out_of_range) return UINT64_MAX;
  return error == std::errc() && end == text.data() + text.size() ? size : 0;
}

}  // namespace

void add_invoke_route(httplib::Server& server, const std::string& token) {
  // The token and the announced size are checked as soon as the headers are in, before
  // any of the body is read.
  server.set_pre_routing_handler([token](const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/invoke") return httplib::Server::HandlerResponse::Unhandled;
    if (!holds_token(req, token)) {
      reply(res, 403, refusal("forbidden"));
    } else if (announced_size(req) > MAX_INVOKE_BODY_BYTES) {
      reply(res, 413, refusal("body too large"));
    } else {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    res.set_header("Connection", "close");  // the unread body must not be taken for a request
    return httplib::Server::HandlerResponse::Handled;
  });
  server.set_payload_max_length(MAX_INVOKE_BODY_BYTES);
  server.Post("/invoke", [](const httplib::Request& req, httplib::Response& res) {
    json call;
    try {
      call = core::read_json(req.body);
    } catch (const json::exception& e) {
      reply(res, 400, refusal(std::string("body is not JSON: ") + e.what()));
      return;
    }
    if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
      reply(res, 400, refusal("body must be {\"cmd\": NAME, \"args\": VALUE}"));
      return;
    }
    // Moved, never copied: how deep the arguments nest is for the command to judge.
    json args = call.contains("args") ? std::move(call["args"]) : json(nullptr);
    reply(res, 200, invoke_and_wait(call["cmd"].get<std::string>(), std::move(args)));
  });
}

}  // namespace zelvin::testhost
