#pragma once
// The names whose creation runs right now in this process. Two installs must never work
// in one folder, and a folder in "installing" is otherwise taken over by a new creation.

#include <filesystem>
#include <string>

namespace zelvin::app {

class CreationClaim {
 public:
  // Claims `name`; held() is false when another creation holds it.
  explicit CreationClaim(const std::string& name);
  ~CreationClaim();
  CreationClaim(const CreationClaim&) = delete;
  CreationClaim& operator=(const CreationClaim&) = delete;

  bool held() const { return held_; }

 private:
  std::filesystem::path key_;
  bool held_ = false;
};

}  // namespace zelvin::app
