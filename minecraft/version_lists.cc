#include "minecraft/version_lists.h"

#include <algorithm>
#include <set>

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

// One GET, the body read as JSON whatever the status.
Result<json> fetch_json(const std::string& url, const ServiceTexts& texts) {
  auto client = core::http_client();
  if (!client) return fail(client.error());
  auto reply = client->get_json(url);
  if (!reply) return fail(texts.request_failure + reply.error());
  if (!reply->value) return fail(texts.reply_failure + reply->parse_error);
  return std::move(*reply->value);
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
    if (id == entry.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) continue;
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
      if (version.is_string()) out.push_back(version.get<std::string>());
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
    if (version == entry.end() || !version->is_string()) continue;
    out.push_back(version->get<std::string>());
  }
  return out;
}

std::vector<std::string> forge_versions(const json& promotions) {
  if (!promotions.is_object() || !promotions.contains("promos") || !promotions["promos"].is_object()) return {};
  std::set<std::string> distinct;
  for (const auto& [key, value] : promotions["promos"].items()) distinct.insert(key.substr(0, key.find('-')));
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
  auto reply = fetch_json(minecraft_manifest_url(), {"Erreur API Mojang: ", "Erreur parsing: "});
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
  try {
    return paper_versions(nlohmann::ordered_json::parse(reply->body));
  } catch (const nlohmann::json::exception& e) {
    return fail("Erreur parsing Paper: " + core::json_error_text(e));
  }
}

Result<std::vector<std::string>> get_fabric_versions() {
  auto reply = fetch_json(fabric_game_versions_url(), {"Erreur API Fabric: ", "Erreur parsing Fabric: "});
  if (!reply) return fail(reply.error());
  return fabric_stable_versions(*reply);
}

Result<std::vector<std::string>> get_forge_versions() {
  auto reply = fetch_json(forge_promotions_url(), {"Erreur API Forge: ", "Erreur parsing Forge: "});
  if (!reply) return fail(reply.error());
  return forge_versions(*reply);
}

}  // namespace zelvin::minecraft
