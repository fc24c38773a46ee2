/*
 * Gathers candidate java.exe paths from folders, the registry, JAVA_HOME and `where`, and feeds
 * them to one Collector, which keeps those that exist, report a major version and were not already
 * kept. Sources are visited in a fixed order, which matters twice: the first spelling of a path is
 * the one retained, and equal majors stay in that order after sorting. A source that cannot be
 * read adds nothing and stops nothing. The one shared state is the list of vendor folders, guarded
 * by vendor_mutex.
 */
#include "core/install_children.h"
#include "minecraft/java_detection.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <system_error>

#include "core/server_paths.h"
#include "minecraft/java_version.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/utf8_path.h"

namespace zelvin::minecraft {

namespace fs = std::filesystem;

const std::vector<std::string> JAVA_VENDOR_FOLDERS = {
    "C:\\Program Files\\Eclipse Adoptium", "C:\\Program Files\\Microsoft",
    "C:\\Program Files\\Java",             "C:\\Program Files\\BellSoft",
    "C:\\Program Files\\Amazon Corretto",  "C:\\Program Files\\Zulu",
    "C:\\Program Files\\OpenJDK",          "C:\\Program Files (x86)\\Java",
    "C:\\Program Files (x86)\\Eclipse Adoptium",
};

// Written with backslashes; sub_path cuts them into components before they are joined to a base
// folder.
const std::vector<std::string> JAVA_USER_SUBFOLDERS = {
    "Programs\\Eclipse Adoptium",
    "Programs\\Microsoft\\jdk",
    ".jdks",
    "Microsoft\\WinGet\\Packages",
};

// Queried with /s, so the values in the subkeys below these keys are read too.
const std::vector<std::string> JAVA_REGISTRY_KEYS = {
    "HKLM\\SOFTWARE\\JavaSoft\\JDK",
    "HKLM\\SOFTWARE\\JavaSoft\\Java Development Kit",
    "HKLM\\SOFTWARE\\JavaSoft\\Java Runtime Environment",
    "HKLM\\SOFTWARE\\WOW6432Node\\JavaSoft\\JDK",
    "HKLM\\SOFTWARE\\Eclipse Adoptium\\JDK",
    "HKLM\\SOFTWARE\\Eclipse Foundation\\JDK",
    "HKLM\\SOFTWARE\\Microsoft\\JDK",
};

namespace {

std::mutex vendor_mutex;

// Filled on the first call, and empty outside Windows. It hands out a reference to the shared
// list, so the caller must hold vendor_mutex for as long as it uses it.
std::vector<fs::path>& vendor_folders_in_force() {
  static std::vector<fs::path> folders = [] {
    std::vector<fs::path> list;
#ifdef _WIN32
    for (const std::string& folder : JAVA_VENDOR_FOLDERS) list.emplace_back(folder);
#endif
    return list;
  }();
  return folders;
}

// A table entry written with backslashes, as a path of this system.
fs::path sub_path(const std::string& backslashed) {
  // "Programs\Microsoft\jdk" is appended as Programs, then Microsoft, then jdk. ".jdks" has no
  // backslash, so the first search finds nothing, the whole text is appended and the loop ends.
  fs::path out;
  std::size_t start = 0;
  while (start <= backslashed.size()) {
    const std::size_t end = backslashed.find('\\', start);
    out /= backslashed.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

fs::path java_below(const fs::path& home) { return home / "bin" / "java.exe"; }

std::vector<std::string> output_lines(const std::string& raw) {
  const std::string text = platform::decode_program_output(raw);
  std::vector<std::string> lines;
  for (std::string_view line : platform::split_lines(text)) {
    if (line.ends_with('\r')) line.remove_suffix(1);  // also on a last line without line feed
    lines.emplace_back(line);
  }
  return lines;
}

// Empty only when the program could not be run. The exit status is not examined: a query that
// fails simply yields output in which the callers find no candidate.
std::optional<std::string> run_for_output(const std::string& program, std::vector<std::string> args) {
  platform::ProcessRequest request;
  request.program = program;
  request.args = std::move(args);
  request.stdin_mode = platform::Stream::Null;
  core::for_install(request);
  auto run = platform::run_to_completion(request);
  if (!run) return std::nullopt;
  return run->stdout_text;
}

// A value that is not valid UTF-8 counts as unset, because the callers turn it into a path with
// utf8_path.
std::optional<std::string> unicode_env(const char* name) {
  auto value = platform::env_var(name);
  if (!value || !platform::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

class Collector {
 public:
  // The existence test comes first, so that the version is asked only of files that are there. A
  // major of 0 means no usable answer and drops the candidate. A path already kept is not added
  // again.
  void offer(const fs::path& candidate) {
    std::error_code ec;
    if (!fs::exists(candidate, ec)) return;
    const std::uint32_t major = java_major_version(candidate);
    if (major == 0) return;
    for (const JavaInstallation& kept : found_) {
      if (same_path(kept.path, candidate)) return;
    }
    found_.push_back({major, candidate});
  }

  // Empties the collector, hence the && that makes callers move it. The sort must be stable to
  // keep finding order among equal majors.
  std::vector<JavaInstallation> sorted() && {
    std::stable_sort(found_.begin(), found_.end(),
                     [](const JavaInstallation& a, const JavaInstallation& b) { return a.major > b.major; });
    return std::move(found_);
  }

 private:
  std::vector<JavaInstallation> found_;
};

// Looks one level down, for two layouts: entry/bin/java.exe, as in java/jdk-21/bin/java.exe, and
// entry/java.exe. A folder that is missing or unreadable ends the scan quietly.
void scan_folder(const fs::path& folder, Collector& collector) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    collector.offer(java_below(it->path()));
    collector.offer(it->path() / "java.exe");
  }
}

// Changes A to Z alone, so the bytes of multi-byte UTF-8 characters pass untouched.
std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// Returns a copy made under the lock, so detection can walk it while another thread replaces the
// list.
std::vector<fs::path> java_vendor_folders() {
  std::lock_guard lock(vendor_mutex);
  return vendor_folders_in_force();
}

void set_java_vendor_folders(std::vector<fs::path> folders) {
  std::lock_guard lock(vendor_mutex);
  vendor_folders_in_force() = std::move(folders);
}

// Compares component by component. On Windows "c:\jdk\bin\" equals "C:\jdk\\bin": the root name is
// lowercased and the empty last part skipped. Case in other components still counts, so "C:\JDK"
// and "C:\jdk" are different paths.
bool same_path(const fs::path& a, const fs::path& b) {
  auto components = [](const fs::path& p) {
    std::vector<fs::path::string_type> parts;
    for (const fs::path& part : p) {
      if (part.empty()) continue;  // a trailing separator
      parts.push_back(part.native());
    }
    if (p.has_root_name() && !parts.empty()) {
      for (auto& c : parts.front()) {
        if (c >= 'A' && c <= 'Z') c = static_cast<fs::path::value_type>(c - 'A' + 'a');
      }
    }
    return parts;
  };
  return components(a) == components(b);
}

// From "JavaHome    REG_SZ    C:\jdk-21" the text after the six characters of REG_SZ is trimmed
// and becomes C:\jdk-21\bin\java.exe. Lines without the value name or that type, such as key
// headings, are skipped. Nothing is checked on disk here; Collector::offer does that.
std::vector<fs::path> registry_java_candidates(const std::string& reg_output) {
  std::vector<fs::path> candidates;
  for (const std::string& line : output_lines(reg_output)) {
    if (lower_ascii(line).find("javahome") == std::string::npos) continue;
    const std::size_t type = line.find("REG_SZ");
    if (type == std::string::npos) continue;
    const std::string value(platform::trim_unicode(std::string_view(line).substr(type + 6)));
    candidates.push_back(java_below(platform::utf8_path(value)));
  }
  return candidates;
}

std::vector<JavaInstallation> detect_java_installations() {
  Collector collector;

  // Our own folder goes first, so a JDK unpacked there wins a tie with a vendor's copy of the same
  // major.
  std::vector<fs::path> folders = {core::root_dir() / "java"};
  for (const fs::path& folder : java_vendor_folders()) folders.push_back(folder);
  for (const char* variable : {"LOCALAPPDATA", "APPDATA", "USERPROFILE"}) {
    const auto base = unicode_env(variable);
    if (!base) continue;
    for (const std::string& sub : JAVA_USER_SUBFOLDERS) folders.push_back(platform::utf8_path(*base) / sub_path(sub));
  }
  for (const fs::path& folder : folders) scan_folder(folder, collector);

  for (const std::string& key : JAVA_REGISTRY_KEYS) {
    const auto output = run_for_output("reg", {"query", key, "/s", "/v", "JavaHome"});
    if (!output) continue;
    for (const fs::path& candidate : registry_java_candidates(*output)) collector.offer(candidate);
  }

  if (const auto java_home = unicode_env("JAVA_HOME")) collector.offer(java_below(platform::utf8_path(*java_home)));

  // `where` prints one full path per line, each already naming the executable, so no bin folder is
  // added.
  if (const auto output = run_for_output("where", {"java"})) {
    for (const std::string& line : output_lines(*output)) {
      collector.offer(platform::utf8_path(platform::trim_unicode(line)));
    }
  }

  return std::move(collector).sorted();
}

// The list runs from the highest major down, so the first match is the newest: with 21, 17 and 8
// installed and 17 asked for, the answer is 21.
std::optional<std::string> find_java(std::uint32_t min_major) {
  for (const JavaInstallation& java : detect_java_installations()) {
    if (java.major < min_major) continue;
    const std::string text = core::path_text(java.path);
    return platform::is_valid_utf8(text) ? text : "java";
  }
  return std::nullopt;
}

}  // namespace zelvin::minecraft
