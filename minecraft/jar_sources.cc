/*
 * Turns a Minecraft version into a JarSource by asking the service of each server type, without
 * downloading the jar itself. Each resolver opens its own client, reads replies through get_json
 * and picks fields with text_at, so a missing or mistyped field ends in a French error instead of
 * an exception. Paper takes one request, Fabric two independent ones, and vanilla two in a chain,
 * where the first reply gives the address of the second. The pointers they hold lead into the
 * parsed replies, which must stay alive until the JarSource has copied the texts.
 */
#include "minecraft/jar_sources.h"

#include "core/http.h"
#include "core/https_link.h"
#include "minecraft/service_urls.h"
#include "minecraft/url_text.h"

namespace zelvin::minecraft {
namespace {

// obj.a.b... as a text, or nothing.
const std::string* text_at(const json& value, std::initializer_list<const char*> keys) {
  // Walks down by pointer without copying. A step into something that is not an object, an absent
  // key and a final value that is not a string all give nullptr. The result points inside `value`,
  // so it must not outlive it.
  const json* at = &value;
  for (const char* key : keys) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at->is_string() ? &at->get_ref<const std::string&>() : nullptr;
}

// Keeps two failures apart, each with its own prefix: the request failed, or a reply came that is
// not valid JSON.
Result<json> get_json(const core::HttpClient& client, const std::string& url, const std::string& request_failure,
                      const std::string& reply_failure, const core::HttpRequestOptions& options = {}) {
  auto reply = client.get_json(url, options);
  if (!reply) return fail(request_failure + reply.error());
  if (!reply->value) return fail(reply_failure + reply->parse_error);
  return std::move(*reply->value);
}

}  // namespace

Result<JarSource> resolve_paper_jar(const std::string& version) {
  auto client = core::http_client();
  if (!client) return fail(client.error());
  core::HttpRequestOptions options;
  options.headers["User-Agent"] = PAPER_USER_AGENT;
  auto builds = get_json(*client, paper_project_url() + "/versions/" + url_segment(version) + "/builds",
                         "Erreur API PaperMC: ", "Erreur parsing PaperMC: ", options);
  if (!builds) return fail(builds.error());
  if (!builds->is_array()) return fail("Aucun build Paper disponible pour " + version + ".");
  // An empty list has to be refused here, since front() below needs an element.
  if (builds->empty()) return fail("Aucun build Paper pour " + version + ".");

  // Newest first: the first STABLE build, or the newest of any channel.
  const json* chosen = &builds->front();
  // With channels BETA, STABLE, STABLE the second build is taken; with BETA, ALPHA no entry
  // matches and `chosen` stays on the first.
  for (const json& build : *builds) {
    if (const std::string* channel = text_at(build, {"channel"}); channel && *channel == "STABLE") {
      chosen = &build;
      break;
    }
  }
  // The const operator[] of the JSON library must not be given an absent key, hence contains()
  // before each step.
  const json* jar = chosen->is_object() && chosen->contains("downloads") ? &(*chosen)["downloads"] : nullptr;
  jar = jar && jar->is_object() && jar->contains("server:default") ? &(*jar)["server:default"] : nullptr;
  const std::string* url = jar ? text_at(*jar, {"url"}) : nullptr;
  // Also covers a null `jar`, so the dereference further down is reached only with a real object.
  if (!url) return fail("URL du jar Paper manquante.");
  if (auto https = core::require_https_link(*url); !https) return fail(https.error());
  const std::string* sha256 = text_at(*jar, {"checksums", "sha256"});
  if (!sha256) return fail("Somme SHA-256 du jar Paper manquante.");
  // The download carries the same User-Agent as the API request.
  return JarSource{*url, JarSource::Check{Digest::Sha256, *sha256}, {{"User-Agent", PAPER_USER_AGENT}}};
}

Result<JarSource> resolve_fabric_jar(const std::string& version) {
  auto client = core::http_client();
  if (!client) return fail(client.error());
  auto loaders = get_json(*client, fabric_loader_url() + "/" + url_segment(version), "Erreur API Fabric loader: ",
                          "Erreur parsing Fabric: ");
  if (!loaders) return fail(loaders.error());
  // front() is reached only on a non-empty array; any other shape leaves nullptr and ends in the
  // refusal below.
  const std::string* loader =
      loaders->is_array() && !loaders->empty() ? text_at(loaders->front(), {"loader", "version"}) : nullptr;
  if (!loader) return fail("Aucun loader Fabric disponible pour " + version + ".");

  auto installers =
      get_json(*client, fabric_installer_url(), "Erreur API Fabric installer: ", "Erreur parsing installer: ");
  if (!installers) return fail(installers.error());
  const std::string* installer = nullptr;
  if (installers->is_array()) {
    for (const json& entry : *installers) {
      // Compared with the JSON boolean, so the string "true" does not count. The search ends at
      // the first stable entry; should its version not be a string, the refusal below follows.
      if (entry.is_object() && entry.contains("stable") && entry["stable"] == true) {
        installer = text_at(entry, {"version"});
        break;
      }
    }
  }
  if (!installer) return fail("Aucun installeur Fabric stable disponible.");
  // The link has the form base/version/loader/installer/server/jar. It is assembled from our own
  // base address, not read from a reply, so it passes no https check here.
  return JarSource{fabric_loader_url() + "/" + url_segment(version) + "/" + url_segment(*loader) + "/" +
                       url_segment(*installer) + "/server/jar",
                   std::nullopt};
}

Result<JarSource> resolve_vanilla_jar(const std::string& version) {
  auto client = core::http_client();
  if (!client) return fail(client.error());
  auto manifest = get_json(*client, minecraft_manifest_url(), "Erreur manifest Mojang: ", "Erreur parsing manifest: ");
  if (!manifest) return fail(manifest.error());
  // Points into `manifest`, which therefore has to live until the record has been requested.
  const std::string* record_url = nullptr;
  if (manifest->is_object() && manifest->contains("versions") && (*manifest)["versions"].is_array()) {
    for (const json& entry : (*manifest)["versions"]) {
      // The id must match exactly: "1.20" does not select "1.20.1".
      if (const std::string* id = text_at(entry, {"id"}); id && *id == version) {
        record_url = text_at(entry, {"url"});
        break;
      }
    }
  }
  if (!record_url) return fail("Version Minecraft " + version + " introuvable dans le manifest.");
  // The record names the jar and its SHA-1: read in clear, both could be anybody's.
  if (auto https = core::require_https_link(*record_url); !https) return fail(https.error());

  auto record = get_json(*client, *record_url, "Erreur données version: ", "Erreur parsing version: ");
  if (!record) return fail(record.error());
  // A version whose record lists no server download stops here.
  const std::string* jar = text_at(*record, {"downloads", "server", "url"});
  if (!jar) return fail("URL server.jar Vanilla introuvable.");
  if (auto https = core::require_https_link(*jar); !https) return fail(https.error());
  const std::string* sha1 = text_at(*record, {"downloads", "server", "sha1"});
  if (!sha1) return fail("Somme SHA-1 du server.jar Vanilla introuvable.");
  return JarSource{*jar, JarSource::Check{Digest::Sha1, *sha1}};
}

}  // namespace zelvin::minecraft
