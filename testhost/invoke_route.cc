#include "testhost/invoke_route.h"

#include <httplib.h>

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

}  // namespace

void add_invoke_route(httplib::Server& server, const std::string& token) {
  server.Post("/invoke", [token](const httplib::Request& req, httplib::Response& res) {
    if (!req.has_header("X-Zelvin-Token") || !same_token(req.get_header_value("X-Zelvin-Token"), token)) {
      reply(res, 403, refusal("forbidden"));
      return;
    }
    json call;
    try {
      call = json::parse(req.body);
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
