#include "testhost/host_options.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "core/json_text.h"

namespace zelvin::testhost {

const char* const USAGE =
    "usage: zelvin-testhost --root DIR [--port N] [--services-base URL] [--ca-bundle FILE] [--page]\n"
    "                       [--docker-desktop FILE] [--short-drive-waits] [--system-folder DIR]\n"
    "                       [--playit-local-port N] [--creating NAME]... [--invoke NAME ARGS_JSON]\n"
    "                       [--cut-at STEP N] [--stop-grace SECONDS]\n";

namespace {

Result<std::uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 65535) {
    return fail("invalid port: " + std::string(text));
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

Result<HostOptions> parse_host_options(int argc, char** argv) {
  HostOptions options;
  bool has_root = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--page") {
      options.serve_page = true;
      continue;
    }
    if (option == "--short-drive-waits") {
      options.short_drive_waits = true;
      continue;
    }
    // Every option takes at least one value.
    auto value = [&](int offset = 1) -> const char* { return i + offset < argc ? argv[i + offset] : nullptr; };
    if (value() == nullptr) return fail("missing value after " + std::string(option));

    if (option == "--root") {
      options.root = value();
      has_root = true;
    } else if (option == "--port") {
      auto port = parse_port(value());
      if (!port) return fail(port.error());
      options.port = *port;
    } else if (option == "--playit-local-port") {
      auto port = parse_port(value());
      if (!port) return fail(port.error());
      options.playit_local_port = *port;
    } else if (option == "--stop-grace") {
      const std::string_view text = value();
      unsigned seconds = 0;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
      if (error != std::errc() || end != text.data() + text.size()) return fail("invalid stop grace: " + std::string(text));
      options.stop_grace_seconds = seconds;
    } else if (option == "--services-base") {
      options.services_base = value();
    } else if (option == "--ca-bundle") {
      options.ca_bundle = value();
    } else if (option == "--docker-desktop") {
      options.docker_desktop = value();
    } else if (option == "--system-folder") {
      options.system_folder = value();
    } else if (option == "--creating") {
      options.creating.emplace_back(value());
    } else if (option == "--cut-at") {
      const std::optional<core::CutPoint> point = core::cut_point_named(value());
      if (!point) return fail("unknown step " + std::string(value()));
      const std::string_view count = value(2) == nullptr ? std::string_view() : value(2);
      unsigned occurrence = 0;
      auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), occurrence);
      if (error != std::errc() || end != count.data() + count.size() || occurrence == 0) {
        return fail("--cut-at needs STEP and a count from 1");
      }
      options.cut = {*point, occurrence};
      ++i;
    } else if (option == "--invoke") {
      if (value(2) == nullptr) return fail("--invoke needs NAME and ARGS_JSON");
      options.invoke_name = value();
      try {
        options.invoke_args = core::read_json(value(2));
      } catch (const json::exception& e) {
        return fail(std::string("ARGS_JSON is not JSON: ") + e.what());
      }
      ++i;
    } else {
      return fail("unknown option " + std::string(option));
    }
    ++i;
  }
  if (!has_root) return fail("--root is required");
  return options;
}

}  // namespace zelvin::testhost
