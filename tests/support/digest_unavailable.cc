// For a build whose file digests are left out (cmake/zelvin_win32.cmake's pending list): no
// digest can be made, so no file matches one.
#include "minecraft/file_digest.h"

namespace zelvin::minecraft {

Result<std::string> file_digest(const std::filesystem::path&, Digest) { return fail("pas de somme de contrôle dans cette version"); }

bool file_matches(const std::filesystem::path&, Digest, const std::string&) { return false; }

}  // namespace zelvin::minecraft
