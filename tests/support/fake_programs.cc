#include "tests/support/fake_programs.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace zelvin::testkit {

FakePrograms::FakePrograms() {
  if (const char* path = getenv("PATH")) {
    had_path_ = true;
    previous_path_ = path;
  }
  const std::string path = dir_.path().string() + (had_path_ ? ":" + previous_path_ : "");
  setenv("PATH", path.c_str(), 1);
}

FakePrograms::~FakePrograms() {
  if (had_path_) setenv("PATH", previous_path_.c_str(), 1);
  else unsetenv("PATH");
}

std::filesystem::path FakePrograms::write_program(const std::string& name, const std::string& sh_body) {
  const std::filesystem::path program = dir_.path() / name;
  // Written beside and renamed in, so a stand-in being replaced is never run half-written.
  const std::filesystem::path temp = dir_.path() / ("." + name + ".new");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\n" << sh_body << "\n";
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  std::filesystem::permissions(temp, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  std::filesystem::rename(temp, program);
  return program;
}

}  // namespace zelvin::testkit
