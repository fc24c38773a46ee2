#pragma once
// Every install-progress record written for one folder while it lives, as "step text"
// lines: each step an install reports, including those the next one replaces at once.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/install_progress.h"

namespace zelvin::testkit {

class ProgressSteps {
 public:
  explicit ProgressSteps(std::filesystem::path folder) : folder_(std::move(folder)) {
    core::watch_install_progress([this](const std::filesystem::path& folder, std::uint8_t step, const std::string& msg) {
      if (folder != folder_) return;
      std::lock_guard lock(mutex_);
      seen_.push_back(std::to_string(step) + " " + msg);
    });
  }
  ~ProgressSteps() { core::watch_install_progress(nullptr); }
  ProgressSteps(const ProgressSteps&) = delete;
  ProgressSteps& operator=(const ProgressSteps&) = delete;

  std::vector<std::string> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
};

}  // namespace zelvin::testkit
