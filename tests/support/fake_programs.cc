#include "tests/support/fake_programs.h"

#include <fstream>
#include <optional>
#include <stdexcept>

#include "platform/system.h"
#include "tests/support/scoped_env.h"

namespace zelvin::testkit {

namespace {
#ifdef _WIN32
constexpr char PATH_SEPARATOR = ';';
#else
constexpr char PATH_SEPARATOR = ':';
#endif

// Written beside and renamed in, so a stand-in being replaced is never run half-written.
void write_whole(const std::filesystem::path& file, const std::string& text,
                 std::optional<std::filesystem::perms> perms = std::nullopt) {
  std::filesystem::path temp = file;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  if (perms) std::filesystem::permissions(temp, *perms);
  std::filesystem::rename(temp, file);
}
}  // namespace

FakePrograms::FakePrograms() {
  const std::optional<std::string> path = platform::env_var("PATH");
  had_path_ = path.has_value();
  previous_path_ = path.value_or("");
  set_env_var("PATH", dir_.path().string() + (had_path_ ? PATH_SEPARATOR + previous_path_ : ""));
}

FakePrograms::~FakePrograms() { set_env_var("PATH", had_path_ ? std::optional(previous_path_) : std::nullopt); }

#ifndef _WIN32
std::filesystem::path FakePrograms::write_program(const std::string& name, const std::string& sh_body) {
  const std::filesystem::path program = dir_.path() / name;
  using std::filesystem::perms;
  write_whole(program, "#!/bin/sh\n" + sh_body + "\n",
              perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
  return program;
}
#else
std::filesystem::path FakePrograms::write_batch(const std::string& name, const std::string& lines) {
  std::string text;
  for (char c : lines) {
    if (c == '\n' && (text.empty() || text.back() != '\r')) text += '\r';
    text += c;
  }
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  const std::filesystem::path program = dir_.path() / (name + ".bat");
  write_whole(program, text);
  return program;
}
#endif

std::filesystem::path FakePrograms::add(const std::string& name, const std::string& script) {
  return write_stand_in(dir_.path() / program_file_name(name), script);
}

std::filesystem::path FakePrograms::add_expand_archive_powershell() {
#ifdef _WIN32
  return add("powershell", "expand-archive");
#else
  return write_program("powershell",
                       "[ \"$1 $2 $3\" = '-NoProfile -NonInteractive -Command' ] || exit 9\n"
                       "pattern=\"^Expand-Archive -Force -LiteralPath '\\(.*\\)' -DestinationPath '\\(.*\\)'\\$\"\n"
                       "zip=$(printf '%s' \"$4\" | sed -n \"s/$pattern/\\1/p\")\n"
                       "dest=$(printf '%s' \"$4\" | sed -n \"s/$pattern/\\2/p\")\n"
                       "[ -n \"$zip\" ] && [ -n \"$dest\" ] || exit 8\n"
                       "exec unzip -q -o \"$zip\" -d \"$dest\"");
#endif
}

}  // namespace zelvin::testkit
