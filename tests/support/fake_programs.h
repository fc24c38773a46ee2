#pragma once
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace zelvin::testkit {

// A temporary bin folder put first on PATH while the value lives (PATH restored after),
// for stand-ins of the programs the system runs (docker.exe, cmd, reg, where, java.exe...).
// Make it before starting threads that run programs: PATH is the process's own.
class FakePrograms {
 public:
  FakePrograms();
  ~FakePrograms();
  FakePrograms(const FakePrograms&) = delete;
  FakePrograms& operator=(const FakePrograms&) = delete;

  // Writes an executable "#!/bin/sh" script called `name` with `sh_body` after the first
  // line, replacing an earlier one; returns its path.
  std::filesystem::path write_program(const std::string& name, const std::string& sh_body);

  const std::filesystem::path& bin() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string previous_path_;
  bool had_path_ = false;
};

}  // namespace zelvin::testkit
