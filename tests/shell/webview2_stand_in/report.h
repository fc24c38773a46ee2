#pragma once
// What the stand-in loader saw, for the test to read: one JSON object a line in
// report.jsonl, each written out at once (the program may end right after), in the folder
// that ZELVIN_STAND_IN_FOLDER names. The same folder holds play.json, what to play.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/json_text.h"

namespace zelvin::webview2_stand_in {

class Report {
 public:
  explicit Report(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }
  // Adds {"event": event, ...details} as one line.
  void note(std::string_view event, json details = json::object());
  // Keeps bytes the stand-in was handed in a file of the folder; returns the file's name.
  std::string keep(std::string_view name, std::string_view bytes);

 private:
  std::filesystem::path folder_;
};

// The stand-in's folder, from ZELVIN_STAND_IN_FOLDER; empty when it isn't set.
std::filesystem::path stand_in_folder();

}  // namespace zelvin::webview2_stand_in
