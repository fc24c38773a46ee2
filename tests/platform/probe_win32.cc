// A small program that the Windows process tests start, doing one thing its arguments say.
#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "platform/process.h"

namespace {

void sleep_ms(const char* ms) { std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(ms))); }

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // Bytes pass as they are: no line feed becomes CR LF on the way.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::ios::sync_with_stdio(false);
  if (mode == "args") {  // each argument on a line of its own, in brackets
    for (int i = 2; i < argc; ++i) std::cout << '[' << argv[i] << "]\n";
  } else if (mode == "exit" && argc > 2) {
    return std::atoi(argv[2]);
  } else if (mode == "echo-stdin") {  // copies its input to its output
    std::cout << std::cin.rdbuf();
  } else if (mode == "env" && argc > 2) {
    const char* value = std::getenv(argv[2]);
    std::cout << (value ? value : "<unset>") << '\n';
  } else if (mode == "cwd") {
    std::cout << std::filesystem::current_path().filename().string() << '\n';
  } else if (mode == "sleep" && argc > 2) {
    sleep_ms(argv[2]);
  } else if (mode == "flood" && argc > 2) {  // that many bytes on each of its outputs
    const std::string block(static_cast<std::size_t>(std::atol(argv[2])), 'x');
    std::cout << block;
    std::cerr << block;
  } else if (mode == "grandchild" && argc > 2) {
    // Starts itself sleeping with this output inherited, says so, then sleeps too: the
    // output ends only once both are gone.
    zelvin::platform::ProcessRequest request;
    request.program = argv[0];
    request.args = {"sleep", argv[2]};
    request.stdout_mode = zelvin::platform::Stream::Inherit;
    request.stderr_mode = zelvin::platform::Stream::Null;
    auto child = zelvin::platform::start_process(request);
    std::cout << (child ? "started" : "failed: " + child.error()) << std::endl;
    sleep_ms(argv[2]);
  } else if (mode == "bound-grandchild" && argc > 2) {
    // As "grandchild", one level down, in a tree that ends with this process: says the
    // child's id, then sleeps.
    zelvin::platform::ProcessRequest request;
    request.program = argv[0];
    request.args = {"grandchild", argv[2]};
    request.stdout_mode = zelvin::platform::Stream::Inherit;
    request.stderr_mode = zelvin::platform::Stream::Null;
    request.ends_with_this_process = true;
    auto child = zelvin::platform::start_process(request);
    std::cout << (child ? std::to_string(child->pid()) : "failed: " + child.error()) << std::endl;
    sleep_ms(argv[2]);
  } else {
    std::cerr << "unknown mode\n";
    return 100;
  }
  return 0;
}
