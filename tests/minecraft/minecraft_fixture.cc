/*
 * Two loopback listeners answer from one reply table, and small scripts or files pose as Java, a
 * JDK archive or a server jar. A test fills the table, often through serve_jdk or serve_vanilla,
 * which publish a JSON record linking to bytes served at another path, so the code under test can
 * go from record to download. Listener threads read the table and write the counters while the
 * test thread uses them too, so both sides take the same mutex. The MinecraftTest constructor
 * hides the machine's Java settings before the test body runs, and its destructor puts the
 * variables back.
 */
#include "tests/minecraft/minecraft_fixture.h"

#ifndef _WIN32
#include <openssl/evp.h>
#endif

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "minecraft/file_digest.h"
#include "minecraft/java_detection.h"
#include "platform/process.h"
#include "platform/system.h"
#include "tests/support/java_stand_in.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stand_in.h"
#include "tests/support/stored_zip.h"

namespace zelvin::mctest {
using namespace zelvin::testkit;

namespace fs = std::filesystem;

FakeServices::FakeServices() {
  server_.server().Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
  server_.start();
  plain_.Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
    // Counted outside mutex_, which answer takes only afterwards, so the counter is atomic.
    ++plain_hits_;
    answer(req, res);
  });
  // Binding comes before the thread starts, so plain_url has its port as soon as the constructor
  // returns. A failed bind throws while there is no running thread that would have to be joined.
  plain_port_ = plain_.bind_to_any_port("127.0.0.1");
  if (plain_port_ <= 0) throw std::runtime_error("plain HTTP stand-in: cannot bind 127.0.0.1");
  plain_thread_ = std::thread([this] { plain_.listen_after_bind(); });
  while (!plain_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServices::~FakeServices() {
  // listen_after_bind returns only once the server is stopped, so joining first would wait
  // forever.
  plain_.stop();
  plain_thread_.join();
}

void FakeServices::answer(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  // Counted before the lookup, so a request that ends in 404 is a hit too. Tests can thus prove
  // that a path was never asked for, even one they did not fill.
  hits_[req.path] += 1;
  agents_[req.path] = req.get_header_value("User-Agent");
  auto it = replies_.find(req.path);
  if (it == replies_.end()) {
    res.status = 404;
    res.set_content("<html>Not Found</html>", "text/html");
    return;
  }
  res.status = it->second.status;
  res.set_content(it->second.body, it->second.content_type);
}

// Replaces an earlier reply for the path but keeps its hit count, so a test can change an answer
// midway and go on counting.
void FakeServices::set(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

int FakeServices::hits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

std::string FakeServices::user_agent(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = agents_.find(path);
  // Empty both when the path was never requested and when the request carried no User-Agent; hits
  // tells the two apart.
  return it == agents_.end() ? "" : it->second;
}

fs::path real_java() {
  // Searched once per process. If the search throws, the static stays uninitialised and the next
  // call searches again.
  static const fs::path java = [] {
    auto found = platform::find_on_path("java");
    if (!found) throw std::runtime_error("no java on PATH");
    return fs::canonical(*found);
  }();
  return java;
}

void write_file(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // Binary mode keeps line endings as given, which matters to tests that compare files byte for
  // byte.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A file that can't be opened reads as empty text, not as an error, so a test may poll a file that
// doesn't exist yet.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it runs at least once even with a limit of zero.
  // The limit is checked only between calls and can't interrupt a slow one.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void write_script(const fs::path& file, const std::string& body) {
  // Not "." + std::string: GCC 12 warns falsely (-Wrestrict) on that form when optimising.
  const fs::path temp = file.parent_path() / std::string(".").append(file.filename().string()).append(".new");
  write_file(temp, "#!/bin/sh\n" + body + "\n");
  // The rights are set before the rename, so the final name never refers to a script that can't be
  // executed. For java.exe the temporary name is .java.exe.new, in the same folder, which keeps
  // the rename within one file system.
  fs::permissions(temp, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  fs::rename(temp, file);
}

void write_java_stand_in(const fs::path& file, std::uint32_t major, bool on_stdout) {
  // Java 8 uses the old numbering: 8 gives 1.8.0_392, while 21 gives 21.0.2.
  const std::string version = major == 8 ? "1.8.0_392" : std::to_string(major) + ".0.2";
  const std::string answer = "openjdk version \"" + version + "\" 2024-01-16";
#ifdef _WIN32
  (void)answer;
  write_stand_in(file, "java " + version + (on_stdout ? " stdout" : ""));
#else
  // The real java's path is put into the script now, so a machine without one fails here, even if
  // the test only asks for -version. exec replaces the shell, so the process that was started
  // becomes the JVM itself and receives its input and signals directly. The version reported is
  // independent of the real one.
  write_script(file, "if [ \"$1\" = \"-version\" ]; then\n"
                     "  echo '" + answer + "'" + (on_stdout ? "" : " >&2") + "\n"
                     "  exit 0\n"
                     "fi\n"
                     "exec '" + real_java().string() + "' \"$@\"");
#endif
}

#ifdef _WIN32
std::string stand_in_server_jar() { return STAND_IN_SERVER_JAR_TEXT; }
std::string stand_in_forge_installer_jar() { return STAND_IN_FORGE_INSTALLER_JAR_TEXT; }
#else
std::string stand_in_server_jar() { return read_file(STAND_IN_SERVER_JAR); }
std::string stand_in_forge_installer_jar() { return read_file(STAND_IN_FORGE_INSTALLER_JAR); }
#endif

namespace {

#ifdef _WIN32
// The Windows build has no OpenSSL: the system's digests, which file_digest stands on and
// its own tests check against known values.
std::string digest_hex(const std::string& bytes, minecraft::Digest kind) {
  TempDir dir;
  // file_digest works on a path, so the bytes need a file first.
  write_file(dir.path() / "bytes", bytes);
  return minecraft::file_digest(dir.path() / "bytes", kind).value();
}
#else
std::string digest_hex(const std::string& bytes, const EVP_MD* md) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &size, md, nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    static const char* digits = "0123456789abcdef";
    // High half first, two digits for each byte: 0xA7 gives "a7" and 0x05 gives "05".
    hex += digits[out[i] >> 4];
    hex += digits[out[i] & 0xF];
  }
  return hex;
}
#endif

}  // namespace

#ifdef _WIN32
std::string sha256_hex(const std::string& bytes) { return digest_hex(bytes, minecraft::Digest::Sha256); }
std::string sha1_hex(const std::string& bytes) { return digest_hex(bytes, minecraft::Digest::Sha1); }
#else
std::string sha256_hex(const std::string& bytes) { return digest_hex(bytes, EVP_sha256()); }
std::string sha1_hex(const std::string& bytes) { return digest_hex(bytes, EVP_sha1()); }
#endif

std::string make_jdk_zip(std::uint32_t major, std::size_t size) {
  TempDir work;
  // serve_jdk builds its release_name in the same form, such as jdk-21.0.5+11, so the two must
  // change together. Only the major agrees with what the java.exe inside reports, 21.0.2.
  const std::string top = "jdk-" + std::to_string(major) + ".0.5+11";
  write_java_stand_in(work.path() / top / "bin" / "java.exe", major);
  std::string padding(size, '\0');
  // Seeding with the major gives the same padding on each run for the same major and size.
  std::mt19937 random(major);
  for (char& c : padding) c = static_cast<char>(random());
  write_file(work.path() / top / "lib" / "modules", padding);
  return stored_zip_of(work.path());
}

MinecraftTest::MinecraftTest()
    : root_([this](core::Environment& env) {
        env.use_services_base(services_.tls().base_url());
        env.ca_bundle = services_.tls().ca_bundle();
      }) {
  // Nothing of the machine's own Java set-up may leak into a test.
  for (const char* name : {"JAVA_HOME", "LOCALAPPDATA", "APPDATA", "USERPROFILE"}) {
    // An optional keeps an unset variable distinct from an empty one, so the destructor can
    // restore either state.
    saved_env_[name] = platform::env_var(name);
    set_env_var(name, std::nullopt);
  }
  minecraft::set_java_vendor_folders({});
  // Nor the machine's registry or search path: reg and where find nothing unless a test says so.
  programs_.add("reg", "err ERROR: The system was unable to find the specified registry key or value.\nexit 1");
  programs_.add("where", "err INFO: Could not find files for the given pattern(s).\nexit 1");
}

MinecraftTest::~MinecraftTest() {
  // Runs after a derived fixture's destructor, so a JAVA_HOME set there or in a test body is
  // undone as well.
  for (const auto& [name, value] : saved_env_) set_env_var(name, value);
  minecraft::set_java_vendor_folders({});
}

void MinecraftTest::install_powershell() { programs_.add_expand_archive_powershell(); }

std::string MinecraftTest::serve_jdk(std::uint32_t major, std::size_t size) {
  // The archive is built once: the checksum and size in the record describe exactly the bytes
  // served and returned.
  const std::string zip = make_jdk_zip(major, size);
  services_.set(jdk_package_path(major), {200, zip, "application/zip"});
  const json assets = json::array({{
      {"binary",
       {{"os", "windows"},
        {"architecture", "x64"},
        {"image_type", "jdk"},
        {"jvm_impl", "hotspot"},
        {"heap_size", "normal"},
        {"package",
         {{"name", "OpenJDK" + std::to_string(major) + ".zip"},
          {"link", services_.url(jdk_package_path(major))},
          {"checksum", sha256_hex(zip)},
          {"size", zip.size()}}}}},
      {"release_name", "jdk-" + std::to_string(major) + ".0.5+11"},
      {"vendor", "eclipse"},
  }});
  services_.set_json("/v3/assets/latest/" + std::to_string(major) + "/hotspot", assets);
  return zip;
}

void MinecraftTest::serve_vanilla(const std::string& version, const std::string& jar, const std::string& sha1) {
  const std::string record = "/v1/packages/0123/" + version + ".json";
  // The release candidate comes first and its link is unusable, so code that takes the first entry
  // instead of matching the id fails. For 1.21.4 that entry is 1.21.4-rc1.
  services_.set_json("/mc/game/version_manifest_v2.json",
                     {{"latest", {{"release", version}}},
                      {"versions", json::array({json{{"id", version + "-rc1"}, {"type", "snapshot"}, {"url", "x"}},
                                                json{{"id", version}, {"type", "release"}, {"url", services_.url(record)}}})}});
  // The SHA-1 is the caller's and is not checked against the jar, so a test can publish a wrong
  // one. The client entry is a decoy: its digest is "00" and nothing is served for it here.
  services_.set_json(record, {{"id", version},
                              {"downloads",
                               {{"client", {{"url", services_.url("/client.jar")}, {"sha1", "00"}}},
                                {"server", {{"url", services_.url("/v1/objects/0123/server.jar")}, {"sha1", sha1}, {"size", jar.size()}}}}}});
  services_.set("/v1/objects/0123/server.jar", {200, jar, "application/java-archive"});
}

fs::path MinecraftTest::server_folder(const std::string& name) {
  const fs::path folder = root_.servers() / name;
  // An existing folder is left as it is, so asking twice for the same name is fine.
  fs::create_directories(folder);
  return folder;
}

}  // namespace zelvin::mctest
