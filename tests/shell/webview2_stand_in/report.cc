#include "tests/shell/webview2_stand_in/report.h"

#include <fstream>

#include "platform/system.h"
#include "platform/utf8_path.h"

namespace zelvin::webview2_stand_in {

Report::Report(std::filesystem::path folder) : folder_(std::move(folder)) {}

void Report::note(std::string_view event, json details) {
  if (!details.is_object()) details = json{{"value", std::move(details)}};
  details["event"] = event;
  std::ofstream out(folder_ / "report.jsonl", std::ios::binary | std::ios::app);
  out << details.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
}

std::string Report::keep(std::string_view name, std::string_view bytes) {
  std::ofstream out(folder_ / std::string(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return std::string(name);
}

std::filesystem::path stand_in_folder() {
  const auto value = platform::env_var("ZELVIN_STAND_IN_FOLDER");
  return value && !value->empty() ? platform::utf8_path(*value) : std::filesystem::path();
}

}  // namespace zelvin::webview2_stand_in
