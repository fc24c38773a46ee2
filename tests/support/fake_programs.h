#pragma once
#include <filesystem>
#include <string>

#include "tests/support/stand_in.h"
#include "tests/support/temp_dir.h"

namespace zelvin::testkit {

// A temporary bin folder put first on PATH while the value lives (PATH restored after),
// for stand-ins of the programs the system runs (docker.exe, cmd, reg, where, java.exe...).
// Make it before starting threads that run programs: PATH is the process's own. On Windows
// only programs with an extension of PATHEXT are found (add() gives them .exe).
class FakePrograms {
 public:
  FakePrograms();
  ~FakePrograms();
  FakePrograms(const FakePrograms&) = delete;
  FakePrograms& operator=(const FakePrograms&) = delete;

#ifndef _WIN32
  // Writes an executable "#!/bin/sh" script called `name` with `sh_body` after the first
  // line, replacing an earlier one; returns its path.
  std::filesystem::path write_program(const std::string& name, const std::string& sh_body);
#else
  // Writes `name`.bat holding `lines`, each ended by CR LF as cmd expects; returns its path.
  // For stand-ins where what cmd does with them is what a test looks at.
  std::filesystem::path write_batch(const std::string& name, const std::string& lines);
#endif

  // A stand-in program called `name` (program_file_name: "java" is java.exe on Windows)
  // that runs `script` (see tests/support/stand_in.h), replacing an earlier one; returns
  // its path. The same on every system.
  std::filesystem::path add(const std::string& name, const std::string& script);

  // powershell as the system calls it to unpack an archive (Expand-Archive -LiteralPath
  // <zip> -DestinationPath <folder>): the stand-in program on Windows, unzip elsewhere.
  std::filesystem::path add_expand_archive_powershell();

  const std::filesystem::path& bin() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string previous_path_;
  bool had_path_ = false;
};

}  // namespace zelvin::testkit
