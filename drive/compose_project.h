#pragma once
// The drive's compose project. Compose names a project after its folder by default; a
// renamed drive would then lose its containers, so the install records the project it
// chose in the drive's record and every compose command names it.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/environment.h"
#include "drive/limited_run.h"

namespace zelvin::drive {

// The record's key that holds the project.
inline constexpr const char* COMPOSE_PROJECT_KEY = "compose_project";

// "zelvin_nextcloud_" followed by the server name's container suffix.
std::string compose_project_for(std::string_view name);

// The project recorded in the drive's record, when it is one that Compose accepts (lower-
// case letters, digits, '_' and '-', starting with a letter or digit). Nothing for a drive
// recorded without one: Compose then takes its folder's name.
std::optional<std::string> recorded_compose_project(const std::filesystem::path& folder);

// docker.exe with "compose", the recorded project (-p) when there is one, then `args`, in
// the drive's folder.
ProgramCall compose_call(const std::filesystem::path& docker, const std::filesystem::path& folder,
                         std::initializer_list<const char*> args, core::Millis limit);

}  // namespace zelvin::drive
