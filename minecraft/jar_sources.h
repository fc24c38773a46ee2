#pragma once
// Where the server jar of a Paper, Fabric or vanilla server comes from, read from the
// public services, with the checksum the service publishes for it when it does. A link
// that a reply names (a version record, a jar) is taken only over https, else refused
// before anything is fetched from it.

#include <map>
#include <optional>
#include <string>

#include "minecraft/file_digest.h"
#include "platform/result.h"

namespace zelvin::minecraft {

struct JarSource {
  std::string url;
  struct Check {
    Digest kind;
    std::string hex;
  };
  std::optional<Check> check;  // Fabric publishes none
  std::map<std::string, std::string> headers;  // sent with the download
};

// The newest STABLE build of the version, else its newest build; checked with SHA-256.
Result<JarSource> resolve_paper_jar(const std::string& version);
// The first loader for the version with the first stable installer (unchecked).
Result<JarSource> resolve_fabric_jar(const std::string& version);
// The version record's server download; checked with SHA-1.
Result<JarSource> resolve_vanilla_jar(const std::string& version);

}  // namespace zelvin::minecraft
