#include "tests/tunnel/tunnel_fixture.h"

#include <fstream>
#include <sstream>

#include "core/server_paths.h"

namespace zelvin::tunneltest {

void write_file(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the function returns.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string read_file(const fs::path& file) {
  // A file that can't be opened gives an empty string, so a caller may poll for one not written
  // yet.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last check catches a condition that came true during the final sleep; with a zero limit it
  // is the only one.
  return check();
}

LocalInterface::LocalInterface() {
  server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    ++hits_;
    std::lock_guard lock(mutex_);
    const auto it = answers_.find(req.path);
    if (it == answers_.end()) {
      res.status = 404;
      return;
    }
    res.status = it->second.first;
    res.set_content(it->second.second, "text/plain");
  });
  // The system picks a free port, and binding before the thread starts means port_ is set for the
  // fixture.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

LocalInterface::~LocalInterface() {
  // Stopping makes listen_after_bind() return; without it the join would never end.
  server_.stop();
  thread_.join();
}

void LocalInterface::answer(const std::string& path, int status, const std::string& body) {
  std::lock_guard lock(mutex_);
  answers_[path] = {status, body};
}

AccountService::AccountService() {
  tls_.server().Post("/agents/rundata", [this](const httplib::Request& req, httplib::Response& res) {
    ++hits_;
    std::lock_guard lock(mutex_);
    authorization_ = req.get_header_value("Authorization");
    body_ = req.body;
    res.status = status_;
    // The redirect leads back to this same path, so a client that repeats its POST there raises
    // hits_ again.
    if (status_ >= 300 && status_ < 400) res.set_header("Location", tls_.base_url() + "/agents/rundata");
    res.set_content(reply_.dump(), "application/json");
  });
  tls_.start();
}

// Both values change under one lock, so no request gets the new status with the old body.
void AccountService::answer(int status, const json& body) {
  std::lock_guard lock(mutex_);
  status_ = status;
  reply_ = body;
}

std::string AccountService::authorization() {
  std::lock_guard lock(mutex_);
  return authorization_;
}

std::string AccountService::body() {
  std::lock_guard lock(mutex_);
  return body_;
}

TunnelFixture::TunnelFixture()
    : root_([this](core::Environment& env) {
        // This reads account_ and local_, which must therefore be constructed before root_.
        env.services.playit_api = account_.base_url();
        env.ca_bundle = account_.ca_bundle();
        env.ports.playit_local_api = static_cast<std::uint16_t>(local_.port());
        env.waits.playit_restart_pause = std::chrono::milliseconds(50);
        env.waits.playit_start_settle = std::chrono::milliseconds(400);
        // Limits that the stand-ins always answer within, however slow the machine: a test
        // that needs one to run out sets it short itself, for an agent that never answers.
        env.waits.playit_claim_wait = std::chrono::seconds(60);
        env.waits.playit_account_limit = std::chrono::seconds(60);
        env.waits.playit_local_limit = std::chrono::seconds(60);
      }),
      local_env_("LOCALAPPDATA", core::path_text(root_.outside() / "Local")),
      roaming_env_("APPDATA", core::path_text(root_.outside() / "Roaming")) {
#ifdef _WIN32
  // Wine's own taskkill would end the agents of every test running beside this one: the
  // stand-in ends this test's own playit.exe only.
  programs_.add("taskkill", "end " + core::path_text(playit_dir() / "playit.exe") + "\nexit 128");
#endif
}

// The value is written unescaped: 0a1b2c gives secret_key = "0a1b2c", while a quote or line break
// would alter the line.
void TunnelFixture::write_secret(const std::string& value) {
  write_file(local_app_data() / "playit_gg" / "playit.toml", "secret_key = \"" + value + "\"\n");
}

}  // namespace zelvin::tunneltest
