#include "app/creation_claims.h"

#include <mutex>
#include <set>

namespace zelvin::app {
namespace {

std::mutex claims_mutex;
std::set<std::string>& claimed_names() {
  static std::set<std::string> names;
  return names;
}

// The key under which a folder is claimed. Windows folder names ignore letter case, so
// "Alpha" and "alpha" are one folder there.
std::string claim_key(std::string name) {
#ifdef _WIN32
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
#endif
  return name;
}

}  // namespace

CreationClaim::CreationClaim(std::string name) : key_(claim_key(std::move(name))) {
  std::lock_guard<std::mutex> lock(claims_mutex);
  held_ = claimed_names().insert(key_).second;
}

CreationClaim::~CreationClaim() {
  if (!held_) return;
  std::lock_guard<std::mutex> lock(claims_mutex);
  claimed_names().erase(key_);
}

}  // namespace zelvin::app
