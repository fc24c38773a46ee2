#include "minecraft/version_lists.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "core/http.h"
#include "core/json_text.h"
#include "minecraft/decimal.h"
#include "minecraft/service_urls.h"

namespace zelvin::minecraft {
namespace {

struct ServiceTexts {
  const char* request_failure;
  const char* reply_failure;
};

// What follows a service's reply-failure text when the JSON is valid but not the service's.
constexpr const char* WRONG_SHAPE = "réponse d'une forme inattendue";

// The reply's top level is an object, and its `member`, when there, is of `kind`. A reply
// without the member is read as a list without versions.
template <typename Json>
bool object_with(const Json& reply, const char* member, bool (Json::*kind)() const noexcept) {
  if (!reply.is_object()) return false;
  auto it = reply.find(member);
  return it == reply.end() || ((*it).*kind)();
}

// One GET, the body read as JSON whatever the status; a reply that isn't of the shape
// `fits` wants fails as a body that isn't JSON does.
Result<json> fetch_json(const std::string& url, const ServiceTexts& texts, bool (*fits)(const json&)) {
  auto client = core::http_client();
  if (!client) return fail(client.error());
  auto reply = client->get_json(url);
  if (!reply) return fail(texts.request_failure + reply.error());
  if (!reply->value) return fail(texts.reply_failure + reply->parse_error);
  if (!fits(*reply->value)) return fail(texts.reply_failure + std::string(WRONG_SHAPE));
  return std::move(*reply->value);
}

// A version is the service's id: not empty, at most MAX_VERSION_CHARS characters, no
// control character (U+0000-U+001F, U+007F-U+009F). The texts are valid UTF-8 (the JSON
// reader checks that).
bool is_version_text(std::string_view text) {
  if (text.empty()) return false;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return false;
    // U+0080-U+009F: C2 80 to C2 9F.
    if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0) return false;
    if ((byte & 0xc0) != 0x80 && ++chars > MAX_VERSION_CHARS) return false;
  }
  return true;
}

template <typename Json>
bool is_version_value(const Json& value) {
  return value.is_string() && is_version_text(value.template get_ref<const std::string&>());
}

}  // namespace

std::vector<std::string> release_versions(const json& manifest) {
  std::vector<std::string> out;
  if (!manifest.is_object() || !manifest.contains("versions") || !manifest["versions"].is_array()) return out;
  for (const json& entry : manifest["versions"]) {
    if (out.size() == VERSION_LIST_LIMIT) break;
    if (!entry.is_object()) continue;
    auto type = entry.find("type");
    auto id = entry.find("id");
    if (type == entry.end() || *type != "release") continue;
    if (id == entry.end() || !is_version_value(*id)) continue;
    out.push_back(id->get<std::string>());
  }
  return out;
}

std::vector<std::string> paper_versions(const nlohmann::ordered_json& project) {
  std::vector<std::string> out;
  if (!project.is_object() || !project.contains("versions") || !project["versions"].is_object()) return out;
  for (const auto& [group, versions] : project["versions"].items()) {
    if (!versions.is_array()) continue;
    for (const auto& version : versions) {
      if (out.size() == VERSION_LIST_LIMIT) return out;
      if (is_version_value(version)) out.push_back(version.get<std::string>());
    }
  }
  return out;
}

std::vector<std::string> fabric_stable_versions(const json& game_versions) {
  std::vector<std::string> out;
  if (!game_versions.is_array()) return out;
  for (const json& entry : game_versions) {
    if (out.size() == VERSION_LIST_LIMIT) break;
    if (!entry.is_object()) continue;
    auto stable = entry.find("stable");
    auto version = entry.find("version");
    if (stable == entry.end() || *stable != true) continue;
    if (version == entry.end() || !is_version_value(*version)) continue;
    out.push_back(version->get<std::string>());
  }
  return out;
}

std::vector<std::string> forge_versions(const json& promotions) {
  if (!promotions.is_object() || !promotions.contains("promos") || !promotions["promos"].is_object()) return {};
  std::set<std::string> distinct;
  for (const auto& [key, value] : promotions["promos"].items()) {
    std::string version = key.substr(0, key.find('-'));
    if (is_version_text(version)) distinct.insert(std::move(version));
  }
  std::vector<std::string> out(distinct.begin(), distinct.end());
  std::stable_sort(out.begin(), out.end(), version_newer_first);
  if (out.size() > VERSION_LIST_LIMIT) out.resize(VERSION_LIST_LIMIT);
  return out;
}

std::vector<std::uint32_t> parse_version_numbers(const std::string& version) {
  std::vector<std::uint32_t> numbers;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = version.find('.', start);
    const std::string_view part =
        std::string_view(version).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (auto n = read_u32(part)) numbers.push_back(*n);
    if (dot == std::string::npos) return numbers;
    start = dot + 1;
  }
}

bool version_newer_first(const std::string& a, const std::string& b) {
  const std::vector<std::uint32_t> x = parse_version_numbers(a);
  const std::vector<std::uint32_t> y = parse_version_numbers(b);
  const std::size_t common = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (x[i] != y[i]) return x[i] > y[i];
  }
  return x.size() > y.size();
}

Result<std::vector<std::string>> get_minecraft_versions() {
  auto reply = fetch_json(minecraft_manifest_url(), {"Erreur API Mojang: ", "Erreur parsing: "},
                          [](const json& r) { return object_with(r, "versions", &json::is_array); });
  if (!reply) return fail(reply.error());
  return release_versions(*reply);
}

Result<std::vector<std::string>> get_paper_versions() {
  auto client = core::http_client();
  if (!client) return fail(client.error());
  core::HttpRequestOptions options;
  options.headers["User-Agent"] = PAPER_USER_AGENT;
  auto reply = client->get(paper_project_url(), options);
  if (!reply) return fail("Erreur API Paper: " + reply.error());
  // The version groups come newest first as the members of an object: their order in
  // the reply is the only order they have, so it is kept.
  nlohmann::ordered_json project;
  try {
    project = nlohmann::ordered_json::parse(reply->body);
  } catch (const nlohmann::json::exception& e) {
    return fail("Erreur parsing Paper: " + core::json_error_text(e));
  }
  if (!object_with(project, "versions", &nlohmann::ordered_json::is_object)) {
    return fail(std::string("Erreur parsing Paper: ") + WRONG_SHAPE);
  }
  return paper_versions(project);
}

Result<std::vector<std::string>> get_fabric_versions() {
  auto reply = fetch_json(fabric_game_versions_url(), {"Erreur API Fabric: ", "Erreur parsing Fabric: "},
                          [](const json& r) { return r.is_array(); });
  if (!reply) return fail(reply.error());
  return fabric_stable_versions(*reply);
}

Result<std::vector<std::string>> get_forge_versions() {
  auto reply = fetch_json(forge_promotions_url(), {"Erreur API Forge: ", "Erreur parsing Forge: "},
                          [](const json& r) { return object_with(r, "promos", &json::is_object); });
  if (!reply) return fail(reply.error());
  return forge_versions(*reply);
}

}  // namespace zelvin::minecraft
