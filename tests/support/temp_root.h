#pragma once
#include <filesystem>
#include <functional>

#include "core/environment.h"
#include "tests/support/temp_dir.h"

namespace zelvin::testkit {

// Installs an environment whose root folder is a fresh temporary folder (created, empty)
// and whose public services all point at a closed loopback port, so nothing reaches the
// internet; `adjust` may change it further. The previous environment is restored after.
class TempRoot {
 public:
  explicit TempRoot(const std::function<void(core::Environment&)>& adjust = {});
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  // The root folder (ROOT_DIR) and its servers folder (not created).
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path servers() const { return root_ / "servers"; }
  // A folder beside the root, outside it, for files that must stay untouched.
  std::filesystem::path outside() const { return dir_.path() / "outside"; }

 private:
  TempDir dir_;
  std::filesystem::path root_;
  core::Environment previous_;
};

}  // namespace zelvin::testkit
