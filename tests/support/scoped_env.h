#pragma once
#include <optional>
#include <string>

namespace zelvin::testkit {

// Sets (or, with nullopt, removes) a variable of this process's environment, as the
// system's own functions see it.
void set_env_var(const std::string& name, const std::optional<std::string>& value);

// Sets (or removes) a variable for the scope and puts the previous value back after.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// For the scope this process has no standard streams, as a window program (zelvin.exe)
// has none (Windows; elsewhere nothing changes). The C runtime's streams keep working.
class WithoutStandardStreams {
 public:
  WithoutStandardStreams();
  ~WithoutStandardStreams();
  WithoutStandardStreams(const WithoutStandardStreams&) = delete;
  WithoutStandardStreams& operator=(const WithoutStandardStreams&) = delete;

 private:
  void* old_[3] = {};
};

}  // namespace zelvin::testkit
