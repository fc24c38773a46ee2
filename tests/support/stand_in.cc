#include "tests/support/stand_in.h"

#include <fstream>
#include <stdexcept>

namespace zelvin::testkit {
namespace fs = std::filesystem;

std::string program_file_name(const std::string& name) {
#ifdef _WIN32
  if (fs::path(name).extension().empty()) return name + ".exe";
#endif
  return name;
}

fs::path write_stand_in(const fs::path& program, const std::string& script) {
  fs::path script_file = program;
  script_file.replace_extension(".stand-in");
  {
    std::ofstream out(script_file, std::ios::binary | std::ios::trunc);
    out << script << "\n";
    if (!out) throw std::runtime_error("cannot write " + script_file.string());
  }
  // A copy already in place stays (Windows can't replace a program that runs). A new one
  // is copied beside and renamed in, so that it is never run half-written.
  std::error_code ec;
  if (fs::exists(program, ec) && fs::file_size(program, ec) == fs::file_size(ZELVIN_STAND_IN_PROGRAM, ec)) {
    return program;
  }
  fs::path temp = program;
  temp += ".new";
  fs::copy_file(ZELVIN_STAND_IN_PROGRAM, temp, fs::copy_options::overwrite_existing);
  fs::rename(temp, program);
  return program;
}

}  // namespace zelvin::testkit
