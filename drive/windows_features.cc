#include "drive/windows_features.h"

#include <algorithm>
#include <string>

#include "drive/limited_run.h"

namespace zelvin::drive {
namespace {

bool contains_any(const std::string& text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* word) { return text.find(word) != std::string::npos; });
}

// wsl writes UTF-16LE unless WSL_UTF8=1 reaches it (older builds ignore it): without its
// zero bytes, the ASCII words looked for read the same either way.
ProgramAnswer run_wsl(std::initializer_list<const char*> args) {
  ProgramCall call{"wsl", {}, {}, {{"WSL_UTF8", "1"}}, core::environment().docker.probe_limit};
  for (const char* arg : args) call.args.emplace_back(arg);
  ProgramAnswer answer = run_limited(call);
  std::erase(answer.output, '\0');
  return answer;
}

// dism's answer when the command prompt isn't elevated: exit code 740, "Error: 740".
constexpr int ELEVATION_REQUIRED = 740;

}  // namespace

Check dism_feature_enabled(std::string_view feature) {
  ProgramAnswer dism = run_limited({"dism.exe",
                                    {"/online", "/get-featureinfo", "/featurename:" + std::string(feature)},
                                    {},
                                    {},
                                    core::environment().docker.probe_limit});
  if (dism.outcome == ProgramAnswer::Outcome::not_started) return Check::no;
  if (dism.outcome == ProgramAnswer::Outcome::timed_out) return Check::no_answer;
  const std::string text = dism.lower_output();
  // "tat : activ" also catches the French wording written in the console's code page,
  // whose accented letters don't decode as UTF-8.
  if (contains_any(text, {"state : enabled", "état : activé", "etat : active", ": enabled", "tat : activ"})) {
    return Check::yes;
  }
  if (dism.exit_code == ELEVATION_REQUIRED || contains_any(text, {": 740"})) return Check::unknown;
  return Check::no;
}

Check wsl2_ready() {
  ProgramAnswer version = run_wsl({"--version"});
  if (version.succeeded() && contains_any(version.lower_output(), {"kernel", "noyau", "wsl"})) return Check::yes;
  if (run_wsl({"-l", "-v"}).succeeded()) return Check::yes;

  const Check subsystem = dism_feature_enabled("Microsoft-Windows-Subsystem-Linux");
  if (subsystem == Check::no) return Check::no;
  const Check platform = dism_feature_enabled("VirtualMachinePlatform");
  if (platform == Check::no) return Check::no;
  if (subsystem == Check::yes && platform == Check::yes) return Check::yes;
  return subsystem == Check::no_answer || platform == Check::no_answer ? Check::no_answer : Check::unknown;
}

}  // namespace zelvin::drive
