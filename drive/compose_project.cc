#include "drive/compose_project.h"

#include <variant>

#include "core/record_fields.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "drive/compose_file.h"

namespace zelvin::drive {
namespace {

bool accepted_by_compose(std::string_view project) {
  if (project.empty()) return false;
  for (std::size_t i = 0; i < project.size(); ++i) {
    const char c = project[i];
    const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter_or_digit && (i == 0 || (c != '_' && c != '-'))) return false;
  }
  return true;
}

}  // namespace

std::string compose_project_for(std::string_view name) { return "zelvin_nextcloud_" + container_suffix(name); }

std::optional<std::string> recorded_compose_project(const std::filesystem::path& folder) {
  const core::MetaRead read = core::read_meta(folder);
  const json* record = std::get_if<json>(&read);
  if (record == nullptr) return std::nullopt;
  const std::string project = core::text_or(*record, COMPOSE_PROJECT_KEY, "");
  if (!accepted_by_compose(project)) return std::nullopt;
  return project;
}

ProgramCall compose_call(const std::filesystem::path& docker, const std::filesystem::path& folder,
                         std::initializer_list<const char*> args, core::Millis limit) {
  ProgramCall call{core::path_text(docker), {"compose"}, folder, {}, limit};
  if (std::optional<std::string> project = recorded_compose_project(folder)) {
    call.args.push_back("-p");
    call.args.push_back(*project);
  }
  call.args.insert(call.args.end(), args.begin(), args.end());
  return call;
}

}  // namespace zelvin::drive
