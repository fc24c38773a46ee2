#include "app/creation_claims.h"

#include <mutex>
#include <set>

#include "platform/path_case.h"
#include "platform/utf8_path.h"

namespace zelvin::app {
namespace {

std::mutex claims_mutex;
std::set<std::filesystem::path>& claimed_names() {
  static std::set<std::filesystem::path> names;
  return names;
}

}  // namespace

// A folder is claimed under the key that every spelling of it shares on this system.
CreationClaim::CreationClaim(const std::string& name) : key_(platform::case_folded(platform::utf8_path(name))) {
  std::lock_guard<std::mutex> lock(claims_mutex);
  held_ = claimed_names().insert(key_).second;
}

CreationClaim::~CreationClaim() {
  if (!held_) return;
  std::lock_guard<std::mutex> lock(claims_mutex);
  claimed_names().erase(key_);
}

}  // namespace zelvin::app
