#include "core/name_claims.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/path_case.h"
#include "platform/utf8_path.h"

namespace zelvin::core {
namespace {

using Key = std::filesystem::path::string_type;

std::mutex claims_mutex;
// Kept for the whole run: detached threads may still let a claim go while the process ends.
std::map<Key, NameWork>& claimed_names() {
  static auto* names = new std::map<Key, NameWork>;
  return *names;
}

// The key under which a folder is claimed: Windows folder names ignore letter case, so
// "Alpha" and "alpha" are one folder there.
Key claim_key(const std::string& name) { return platform::case_folded(platform::utf8_path(name)).native(); }

}  // namespace

NameClaim::NameClaim(const std::vector<std::string>& names, NameWork work) {
  std::vector<Key> keys;
  for (const std::string& name : names) {
    Key key = claim_key(name);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  std::lock_guard<std::mutex> lock(claims_mutex);
  auto& claimed = claimed_names();
  for (const std::string& name : names) {
    auto it = claimed.find(claim_key(name));
    if (it != claimed.end()) {
      conflict_ = Conflict{name, it->second};
      return;
    }
  }
  for (const Key& key : keys) claimed.emplace(key, work);
  keys_ = std::move(keys);
}

NameClaim::~NameClaim() {
  if (keys_.empty()) return;
  std::lock_guard<std::mutex> lock(claims_mutex);
  for (const Key& key : keys_) claimed_names().erase(key);
}

std::optional<NameWork> name_claim(const std::string& name) {
  std::lock_guard<std::mutex> lock(claims_mutex);
  auto it = claimed_names().find(claim_key(name));
  if (it == claimed_names().end()) return std::nullopt;
  return it->second;
}

bool while_unclaimed(const std::string& name, const std::function<void()>& body) {
  std::lock_guard<std::mutex> lock(claims_mutex);
  if (claimed_names().count(claim_key(name)) != 0) return false;
  body();
  return true;
}

std::string claimed_name_text(const std::string& name, NameWork work) {
  switch (work) {
    case NameWork::creation:
      return "L'installation de \"" + name + "\" est en cours. Attends qu'elle se termine.";
    case NameWork::deletion:
      return "Le serveur \"" + name + "\" est en cours de suppression.";
    case NameWork::rename:
      return "Le serveur \"" + name + "\" est en cours de renommage.";
  }
  return "Le serveur \"" + name + "\" est occupé.";
}

}  // namespace zelvin::core
