#include "tests/support/stand_in/java_behaviour.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

#include "platform/system.h"
#include "platform/utf8_path.h"
#include "tests/support/java_stand_in.h"
#include "tests/support/test_files.h"

namespace zelvin::standin {
namespace fs = std::filesystem;

namespace {

using testkit::read_bytes;
using testkit::write_bytes;

int java_says(std::FILE* stream, const std::string& text, int code) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
  return code;
}

std::string words_of(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t k = from; k < to; ++k) out += (k > from ? " " : "") + parts[k];
  return out;
}

// The size in gigabytes of a heap option ("-Xmx4G" with prefix "-Xmx"), if it is one.
std::optional<long long> heap_gb(const std::string& option, const std::string& prefix) {
  if (!option.starts_with(prefix) || !option.ends_with("G")) return std::nullopt;
  return std::atoll(option.substr(prefix.size(), option.size() - prefix.size() - 1).c_str());
}

int server(const std::vector<std::string>& args, std::size_t jar) {
  java_says(stdout, "[Server thread/INFO]: Starting minecraft server version stand-in\n", 0);
  java_says(stdout, "[Server thread/INFO]: JVM options: " + words_of(args, 0, jar - 1) + "\n", 0);
  java_says(stdout, "[Server thread/INFO]: Arguments: " + words_of(args, jar + 1, args.size()) + "\n", 0);
  java_says(stdout, "[Server thread/INFO]: Done (0.042s)! For help, type \"help\"\n", 0);
  for (std::string line; std::getline(std::cin, line);) {
    if (line.ends_with('\r')) line.pop_back();
    if (line == "stop") {
      java_says(stdout, "[Server thread/INFO]: Stopping the server\n", 0);
      write_bytes("stopped.txt", "saved\n");
      return 0;
    }
    if (line == "crash") return 3;
    java_says(stdout, "[Server thread/INFO]: Unknown command: " + line + "\n", 0);
  }
  return 0;
}

int forge_installer(const std::vector<std::string>& args, std::size_t jar) {
  if (args.size() != jar + 2 || args[jar + 1] != "--installServer") return 2;
  std::string setup = read_bytes("forge-standin.txt");
  if (setup.empty()) setup = platform::env_var("STAND_IN_FORGE_SETUP").value_or("");
  std::istringstream lines(setup);
  std::string mode, full;
  std::getline(lines, mode);
  std::getline(lines, full);
  write_bytes("installer.log", "installing " + full + "\n");
  write_bytes("forge-installer.jar.log", "log\n");
  if (mode == "fail") return 1;
  write_bytes("libraries/net/minecraft/server/server.jar", "vanilla");
  if (mode == "legacy") {
    write_bytes(platform::utf8_path("forge-" + full + ".jar"), "forge server jar");
    return 0;
  }
  const std::string lib = "libraries/net/minecraftforge/forge/" + full;
  write_bytes("run.bat", "@echo off\r\njava @user_jvm_args.txt @" + lib + "/win_args.txt %*\r\n");
  write_bytes("user_jvm_args.txt", "# -Xmx4G\n");
  write_bytes(platform::utf8_path(lib + "/win_args.txt"), "-p libraries/a.jar;libraries/b.jar --launch-target forgeserver\n");
  write_bytes(platform::utf8_path(lib + "/unix_args.txt"), "-p libraries/a.jar:libraries/b.jar --launch-target forgeserver\n");
  return 0;
}

}  // namespace

int run_java(const std::vector<std::string>& args, const std::string& version, bool version_on_stdout) {
  if (args.size() == 1 && args[0] == "-version") {
    const std::string build = version + "+13-58";
    return java_says(version_on_stdout ? stdout : stderr,
               "openjdk version \"" + version + "\" 2024-01-16\n"
               "OpenJDK Runtime Environment (build " + build + ")\n"
               "OpenJDK 64-Bit Server VM (build " + build + ", mixed mode, sharing)\n",
               0);
  }
  std::optional<long long> max_heap, initial_heap;
  std::size_t jar = 0;
  for (std::size_t k = 0; k < args.size() && !jar; ++k) {
    if (args[k] == "-jar") jar = k + 1;
    else if (auto gb = heap_gb(args[k], "-Xmx")) max_heap = gb;
    else if (auto gb = heap_gb(args[k], "-Xms")) initial_heap = gb;
  }
  if (max_heap && initial_heap && *max_heap < *initial_heap) {
    return java_says(stderr,
               "Error occurred during initialization of VM\n"
               "Initial heap size set to a larger value than the maximum heap size\n",
               1);
  }
  if (!jar || jar >= args.size()) return java_says(stderr, "Usage: java [options] -jar <jar file> [args...]\n", 1);
  std::error_code ec;
  const fs::path file = platform::utf8_path(args[jar]);
  if (!fs::is_regular_file(file, ec)) return java_says(stderr, "Error: Unable to access jarfile " + args[jar] + "\n", 1);
  const std::string bytes = read_bytes(file);
  if (bytes.starts_with(testkit::STAND_IN_SERVER_JAR_TEXT)) return server(args, jar);
  if (bytes.starts_with(testkit::STAND_IN_FORGE_INSTALLER_JAR_TEXT)) return forge_installer(args, jar);
  return java_says(stderr, "Error: Invalid or corrupt jarfile " + args[jar] + "\n", 1);
}

}  // namespace zelvin::standin
