#pragma once
#include <filesystem>

namespace zelvin::testkit {

// A fresh empty folder under the system's temporary folder, removed with everything in it
// when the value goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zelvin::testkit
