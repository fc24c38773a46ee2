#include "testhost/page_routes.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "core/json_text.h"
#include "shell/injected_scripts.h"
#include "shell/page_files.h"

namespace zelvin::testhost {
namespace {

// In a browser the default handler of an address is the browser itself; the rest of the
// opener is refused, as the window's permissions do.
std::string http_transport(const std::string& token) {
  return R"js((function (token) {
  const openable = /^(mailto:|tel:|https?:\/\/)/i;
  return function (id, body, settle) {
    const call = JSON.parse(body);
    if (typeof call.cmd === 'string' && call.cmd.startsWith('plugin:opener|')) {
      const url = call.args && call.args.url;
      if (call.cmd === 'plugin:opener|open_url' && typeof url === 'string' && openable.test(url)) {
        window.open(url, '_blank', 'noopener');
        settle(id, true, 'null');
      } else {
        settle(id, false, JSON.stringify('Command ' + call.cmd + ' not allowed'));
      }
      return;
    }
    fetch('/invoke', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Zelvin-Token': token },
      body: body,
    })
      .then((response) => response.json())
      .then((answer) => settle(id, answer.ok === true, JSON.stringify(answer.ok === true ? answer.value : answer.error)))
      .catch((error) => settle(id, false, JSON.stringify(String(error))));
  };
})()js" + core::render_compact(json(token)) + ")";
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Just after the opening tag of the head, or at the very start when there is none.
std::size_t script_place(const std::string& markup) {
  const std::string folded = lower(markup);
  for (std::size_t at = folded.find("<head"); at != std::string::npos; at = folded.find("<head", at + 1)) {
    const char next = at + 5 < folded.size() ? folded[at + 5] : '\0';
    if (next == '>' || std::isspace(static_cast<unsigned char>(next))) {
      const std::size_t end = folded.find('>', at);
      if (end != std::string::npos) return end + 1;
    }
  }
  return 0;
}

}  // namespace

std::string page_markup(const std::string& token) {
  std::string markup = shell::read_page_file("/index.html").value_or("");
  const std::string scripts = "<script>" + shell::core_interface_script(http_transport(token)) + "</script><script>" +
                              std::string(shell::opener_click_script()) + "</script>";
  markup.insert(script_place(markup), scripts);
  return markup;
}

void add_page_routes(httplib::Server& server, const std::string& token, int port) {
  const std::string hosts[] = {"127.0.0.1:" + std::to_string(port), "localhost:" + std::to_string(port)};
  server.Get("/index.html", [token, hosts](const httplib::Request& req, httplib::Response& res) {
    const std::string host = lower(req.get_header_value("Host"));
    if (std::find(std::begin(hosts), std::end(hosts), host) == std::end(hosts)) {
      res.status = 403;
      res.set_content("forbidden", "text/plain; charset=utf-8");
      return;
    }
    res.set_content(page_markup(token), std::string(shell::content_type_for("/index.html")));
  });
  for (const char* key : {"/styles.css", "/main.js"}) {
    server.Get(key, [key](const httplib::Request&, httplib::Response& res) {
      res.set_content(shell::read_page_file(key).value_or(""), std::string(shell::content_type_for(key)));
    });
  }
}

}  // namespace zelvin::testhost
