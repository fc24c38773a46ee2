#include "minecraft/launch_plan.h"

#include <algorithm>
#include <system_error>

#include "core/server_paths.h"

#include "minecraft/java_runtime.h"
#include "minecraft/jvm_options.h"
#include "minecraft/version_lists.h"

namespace zelvin::minecraft {

namespace fs = std::filesystem;

namespace {

// Forge writes the arguments for both systems; the classpath separator differs.
#ifdef _WIN32
constexpr const char* FORGE_ARGS_NAME = "win_args.txt";
#else
constexpr const char* FORGE_ARGS_NAME = "unix_args.txt";
#endif

}  // namespace

std::string forge_args_file(const fs::path& folder, const std::string& version) {
  std::error_code ec;
  if (!fs::exists(folder / "run.bat", ec)) return {};
  const fs::path forge = folder / "libraries" / "net" / "minecraftforge" / "forge";
  std::vector<std::string> builds;
  for (fs::directory_iterator it(forge, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string build = core::path_text(it->path().filename());
    if (build.starts_with(version + "-") && fs::exists(it->path() / FORGE_ARGS_NAME, ec)) builds.push_back(build);
  }
  if (builds.empty()) return {};
  // Several builds of the version installed over each other: the newest Forge build.
  const std::size_t cut = version.size() + 1;
  const std::string newest = *std::min_element(builds.begin(), builds.end(), [cut](const auto& a, const auto& b) {
    return version_newer_first(a.substr(cut), b.substr(cut));
  });
  return "libraries/net/minecraftforge/forge/" + newest + "/" + FORGE_ARGS_NAME;
}

Result<JavaCommand> java_command(const fs::path& folder, const std::string& name, const std::string& version,
                                         const std::string& server_type, std::uint32_t ram_gb) {
  std::error_code ec;
  const bool has_jar = fs::exists(folder / "server.jar", ec);
  const std::string forge_args = has_jar ? std::string() : forge_args_file(folder, version);
  if (!has_jar && forge_args.empty()) return fail("server.jar manquant pour \"" + name + "\".");

  auto java = ensure_java(version);
  if (!java) return fail(java.error());

  JavaCommand launch{*java, memory_options(ram_gb), folder};
  for (const std::string& option : jvm_flags(server_type)) launch.args.push_back(option);
  if (has_jar) {
    launch.args.insert(launch.args.end(), {"-jar", "server.jar"});
  } else {
    launch.args.push_back("@" + forge_args);
  }
  launch.args.push_back("nogui");
  return launch;
}

}  // namespace zelvin::minecraft
