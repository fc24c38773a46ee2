// zelvin-testhost: the real dispatcher behind a loopback HTTP bridge, for the page's
// end-to-end tests and for checking the native side from outside. Not part of the product.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/cut_leftovers.h"
#include "core/environment.h"
#include "core/name_claims.h"
#include "process/running_servers.h"
#include "testhost/access_token.h"
#include "testhost/growing_pool.h"
#include "testhost/host_options.h"
#include "testhost/invoke_call.h"
#include "testhost/invoke_route.h"
#include "testhost/listen_backlog.h"
#include "testhost/page_routes.h"

namespace {

using namespace zelvin;

void install_environment(const testhost::HostOptions& options) {
  core::Environment env = core::product_environment();
  env.root = options.root;
  if (options.services_base) env.use_services_base(*options.services_base);
  if (options.ca_bundle) env.ca_bundle = *options.ca_bundle;
  if (options.docker_desktop) env.docker.docker_desktop = *options.docker_desktop;
  if (options.short_drive_waits) {
    env.docker.engine_checks = 3;
    env.docker.engine_check_pause = env.docker.first_start_pause = core::Millis(50);
    // Far above what a stand-in takes to answer. The host's calls that answer and a call
    // that never answers share these, so a test of the latter waits one out.
    env.docker.query_limit = env.docker.probe_limit = core::Millis(10000);
    env.docker.compose_stop_limit = env.docker.compose_up_limit = core::Millis(10000);
    // A check stopped at its limit spends the engine wait's budget.
    env.docker.engine_wait_limit = env.docker.query_limit;
  }
  if (options.system_folder) env.system_dll_folder = *options.system_folder;
  if (options.playit_local_port) env.ports.playit_local_api = *options.playit_local_port;
  if (options.stop_grace_seconds) {
    env.waits.stop_grace = env.waits.minecraft_stop_grace = std::chrono::seconds(*options.stop_grace_seconds);
  }
  core::set_environment(std::move(env));
}

// Answers one call on stdout and leaves at once: command threads still running (a stop's
// grace, a download) are abandoned, as when the window closes.
[[noreturn]] void invoke_once(testhost::HostOptions& options) {
  const std::string line = testhost::invoke_and_wait(*options.invoke_name, std::move(options.invoke_args)) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  std::_Exit(0);
}

int serve(const testhost::HostOptions& options) {
  const std::string token = testhost::new_access_token();
  httplib::Server server;
  // Long calls (an install) and idle keep-alive connections hold a worker each: the pool
  // grows while every worker is busy, so the page's calls are still answered.
  server.new_task_queue = [] { return new testhost::GrowingPool(8, 1024, std::chrono::seconds(10)); };
  // A client that stalls mid-request or doesn't read its answer lets its worker go.
  server.set_read_timeout(std::chrono::seconds(2));
  server.set_write_timeout(std::chrono::seconds(5));
  server.set_keep_alive_timeout(5);
  server.set_keep_alive_max_count(1000);
  // An answer goes out at once, not after the client's delayed acknowledgement.
  server.set_tcp_nodelay(true);
  std::atomic<int> listening{-1};
  server.set_socket_options([&listening](socket_t socket) {
    httplib::default_socket_options(socket);
    int none = -1;
    listening.compare_exchange_strong(none, static_cast<int>(socket));
  });
  testhost::add_invoke_route(server, token);

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "zelvin-testhost: cannot listen on 127.0.0.1:" << options.port << "\n";
    return 1;
  }
  testhost::widen_listen_backlog(listening.load());
  if (options.serve_page) testhost::add_page_routes(server, token, port);
  std::printf("listening http://127.0.0.1:%d token %s\n", port, token.c_str());
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  process::init_registries();
  auto options = testhost::parse_host_options(argc, argv);
  if (!options) {
    std::cerr << "zelvin-testhost: " << options.error() << "\n" << testhost::USAGE;
    return 2;
  }
  install_environment(*options);
  // Serving starts at once, as the window opens while a repair waits on Java. One call, and
  // a cut (counted from the call's own writes), come after the repairs have ended.
  const std::shared_future<void> repaired = app::put_right_what_a_kill_left();
  if (options->invoke_name || options->cut) repaired.wait();
  if (options->cut) core::cut_at(options->cut->first, options->cut->second);
  std::vector<std::unique_ptr<core::NameClaim>> creations;
  for (const std::string& name : options->creating) {
    creations.push_back(std::make_unique<core::NameClaim>(std::vector<std::string>{name}, core::NameWork::creation));
  }
  if (options->invoke_name) invoke_once(*options);
  return serve(*options);
}
