#pragma once
// The server names that a creation, a deletion or a rename works on right now in this
// process. A name held by one of them is not created, deleted or renamed by another, and
// a server is not started while its folder is being deleted or moved: two installs never
// work in one folder, an install never writes into a folder that went away or now holds
// another server, and no server runs on in a folder that is gone.
//
// The claims' lock is taken alone, except by while_unclaimed(), which holds it while its
// body works on a server's record (the record's own lock is taken inside it, never the
// other way round).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvin::core {

enum class NameWork { creation, deletion, rename };

class NameClaim {
 public:
  // Claims all of `names` for `work`, or none of them when one is held already. Names that
  // are one folder on this system (the same, or on Windows the same but for letter case)
  // are claimed once.
  NameClaim(const std::vector<std::string>& names, NameWork work);
  ~NameClaim();
  NameClaim(const NameClaim&) = delete;
  NameClaim& operator=(const NameClaim&) = delete;

  struct Conflict {
    std::string name;  // the first of the names that was held, as given
    NameWork work;     // what holds it
  };
  bool held() const { return !conflict_; }
  // When not held: which name was taken, and by what.
  const std::optional<Conflict>& conflict() const { return conflict_; }

 private:
  // The folders held, each under the key that every spelling of it shares on this system.
  std::vector<std::filesystem::path::string_type> keys_;
  std::optional<Conflict> conflict_;
};

// What holds `name` right now, if anything.
std::optional<NameWork> name_claim(const std::string& name);

// Runs `body` only while nothing holds `name`, and no claim of it can begin until `body`
// returns. False, and `body` not run, when the name is held.
bool while_unclaimed(const std::string& name, const std::function<void()>& body);

// The French refusal of a start, a rename or a deletion that meets a name held for `work`.
std::string claimed_name_text(const std::string& name, NameWork work);

}  // namespace zelvin::core
