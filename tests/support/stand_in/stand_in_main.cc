// One program that stands in for any outside program in the tests. Copied under the
// needed name, it reads what to do from the file beside it with the same name and the
// extension ".stand-in" (see tests/support/stand_in.h for the instructions).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/utf8_path.h"
#include "tests/support/stand_in/docker_behaviour.h"
#include "tests/support/stand_in/expand_archive.h"
#include "tests/support/stand_in/java_behaviour.h"
#include "tests/support/stand_in/stand_in_os.h"

namespace {

namespace fs = std::filesystem;

struct Run {
  std::vector<std::string> args;
  std::string line;  // the last line read from standard input
  std::string i;     // the counter of `lines`
  // Set by `note`: each line read from standard input adds note_text to note_file.
  std::string note_file, note_text;
};

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t k = 0; k < parts.size(); ++k) out += (k ? separator : "") + parts[k];
  return out;
}

std::string cwd_text() {
  std::error_code ec;
  return zelvin::standin::path_utf8(fs::current_path(ec));
}

std::string expand(const std::string& text, const Run& run) {
  std::string out;
  for (std::size_t k = 0; k < text.size();) {
    const std::size_t end = text.find('}', k);
    if (text[k] == '{' && end != std::string::npos) {
      const std::string key = text.substr(k + 1, end - k - 1);
      std::optional<std::string> value;
      if (key == "line") value = run.line;
      else if (key == "len") value = std::to_string(run.line.size());
      else if (key == "i") value = run.i;
      else if (key == "args") value = joined(run.args, " ");
      else if (key == "cwd") value = cwd_text();
      else if (key == "dir") value = zelvin::standin::path_utf8(fs::current_path().filename());
      else if (key == "pid") value = std::to_string(zelvin::standin::own_pid());
      else if (key == "cr") value = "\r";
      else if (key.size() == 3 && key[0] == 'x') value = std::string(1, static_cast<char>(std::stoi(key.substr(1), nullptr, 16)));
      if (value) {
        out += *value;
        k = end + 1;
        continue;
      }
    }
    out += text[k++];
  }
  return out;
}

void put(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void write_file(const std::string& file, const std::string& text, std::ios::openmode mode) {
  std::ofstream(zelvin::platform::utf8_path(file), std::ios::binary | mode) << text;
}

// Reads one line of standard input without its line end; false at the end of the input.
bool read_line(std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool read_input(Run& run) {
  const bool got = read_line(run.line);
  if (got && !run.note_file.empty()) write_file(run.note_file, expand(run.note_text, run) + "\n", std::ios::app);
  return got;
}


// Splits "word rest" into the word and the rest.
std::pair<std::string, std::string> head(const std::string& text) {
  const std::size_t space = text.find(' ');
  if (space == std::string::npos) return {text, ""};
  return {text.substr(0, space), text.substr(space + 1)};
}

bool section_applies(const std::string& wanted, const std::vector<std::string>& args) {
  std::istringstream words(wanted);
  std::size_t k = 0;
  for (std::string word; words >> word; ++k) {
    if (k >= args.size() || (word != "*" && word != args[k])) return false;
  }
  return true;
}

int run_script(const std::string& script, Run& run) {
  std::istringstream lines(script);
  bool active = true;
  for (std::string raw; std::getline(lines, raw);) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (raw.empty() || raw[0] == '#') continue;
    const auto [op, rest_raw] = head(raw);
    if (op == "on") {
      active = section_applies(rest_raw, run.args);
      continue;
    }
    if (op == "onfile") {
      active = fs::exists(zelvin::platform::utf8_path(expand(rest_raw, run)));
      continue;
    }
    if (op == "onrunning") {
      active = zelvin::standin::other_process_of(zelvin::platform::utf8_path(expand(rest_raw, run)));
      continue;
    }
    if (!active) continue;
    const std::string rest = expand(rest_raw, run);
    if (op == "out") put(stdout, rest + "\n");
    else if (op == "err") put(stderr, rest + "\n");
    else if (op == "put") put(stdout, rest);
    else if (op == "lines") {
      std::istringstream words(rest_raw);
      long long from = 0, to = 0;
      words >> from >> to;
      std::string text;
      std::getline(words >> std::ws, text);
      std::string block;
      for (long long n = from; n < to; ++n) {
        run.i = std::to_string(n);
        block += expand(text, run) + "\n";
      }
      put(stdout, block);
    } else if (op == "read") read_input(run);
    else if (op == "until") {
      while (read_input(run) && run.line != rest) {
      }
    } else if (op == "note") {
      const auto [file, text] = head(rest_raw);
      run.note_file = expand(file, run);
      run.note_text = text;
    } else if (op == "args") write_file(rest, joined(run.args, "\n") + (run.args.empty() ? "" : "\n"), std::ios::trunc);
    else if (op == "log") {
      std::string entry = cwd_text();
      for (const std::string& arg : run.args) entry += "|" + arg;
      write_file(rest, entry + "\n", std::ios::app);
    } else if (op == "cat") {
      std::ifstream in(zelvin::platform::utf8_path(rest), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      put(stdout, text.str());
    } else if (op == "write" || op == "append") {
      const auto [file, text] = head(rest);
      write_file(file, text.empty() ? "" : text + "\n", op == "write" ? std::ios::trunc : std::ios::app);
    } else if (op == "move") {
      const auto [from, to] = head(rest);
      std::error_code ec;
      fs::rename(zelvin::platform::utf8_path(from), zelvin::platform::utf8_path(to), ec);
    } else if (op == "wait") {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!fs::exists(zelvin::platform::utf8_path(rest)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    } else if (op == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(rest)));
    else if (op == "spawn" || op == "hold") {
      const std::optional<std::uint32_t> pid = zelvin::standin::spawn_sleeper(op == "hold");
      if (!pid) {
        put(stderr, "stand-in: spawn failed\n");
        return 70;
      }
      write_file(rest, std::to_string(*pid) + "\n", std::ios::trunc);
    } else if (op == "expand-archive") {
      return zelvin::standin::expand_archive(run.args);
    } else if (op == "end") {
      zelvin::standin::end_processes_of(zelvin::platform::utf8_path(rest));
    } else if (op == "console") {
      write_file(rest, zelvin::standin::streams_are_console() ? "console\n" : "no console\n", std::ios::trunc);
    } else if (op == "docker") {
      return zelvin::standin::run_docker(run.args, zelvin::platform::utf8_path(rest));
    } else if (op == "java") {
      const auto [version, stream] = head(rest);
      return zelvin::standin::run_java(run.args, version, stream == "stdout");
    } else if (op == "exit") return std::stoi(rest);
    else {
      put(stderr, "stand-in: unknown instruction: " + raw + "\n");
      return 65;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Run run;
  run.args = zelvin::standin::own_args(argc, argv);
  zelvin::standin::binary_streams();
  if (run.args.size() == 1 && run.args[0] == zelvin::standin::SLEEPER_ARG) {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  if (run.args.size() == 1 && run.args[0] == zelvin::standin::HOLDER_ARG) {
    std::this_thread::sleep_for(std::chrono::minutes(10));
    return 0;
  }
  fs::path script = zelvin::standin::own_path();
  script.replace_extension(".stand-in");
  std::ifstream in(script, std::ios::binary);
  if (!in) {
    put(stderr, "stand-in: no " + zelvin::standin::path_utf8(script) + "\n");
    return 66;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return run_script(text.str(), run);
}
