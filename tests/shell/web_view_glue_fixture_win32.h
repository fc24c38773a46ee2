#pragma once
// What the web view glue's tests share: zelvin.exe run once under wine beside the stand-in
// WebView2Loader.dll (tests/shell/webview2_stand_in), which plays a page's life as play.json
// says and writes what it saw; the report read back; a file class set for a test's life.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.h"
#include "platform/process.h"
#include "platform/system.h"
#include "tests/support/temp_dir.h"

namespace zelvin::shelltest {

namespace fs = std::filesystem;


inline const std::filesystem::path PROGRAM = fs::path(ZELVIN_STAND_IN_PROGRAM_DIR) / "zelvin.exe";
inline const std::string PAGE = "zelvin://localhost/index.html";
inline const std::string RUNTIME_MISSING =
    "Erreur lancement application WebView2: le runtime WebView2 est introuvable sur ce PC\n"
    "Installe le runtime WebView2 de Microsoft (gratuit, « Evergreen ») : "
    "https://developer.microsoft.com/microsoft-edge/webview2/";

inline std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Sets the default value of a key of HKEY_CLASSES_ROOT while the value lives (wine reads no
// per-user classes), and puts back what was there: the old value, or no key at all.
class ScopedClassValue {
 public:
  ScopedClassValue(const std::wstring& key, const std::wstring& value) : top_(key.substr(0, key.find(L'\\'))) {
    HKEY existing = nullptr;
    created_ = ::RegOpenKeyExW(HKEY_CLASSES_ROOT, top_.c_str(), 0, KEY_READ, &existing) != ERROR_SUCCESS;
    if (existing != nullptr) ::RegCloseKey(existing);
    if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                          nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
      ADD_FAILURE() << "cannot write a file class";
      return;
    }
    wchar_t old[1024];
    DWORD size = sizeof old;
    DWORD type = 0;
    if (::RegQueryValueExW(key_, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      previous_ = std::wstring(old, size / sizeof(wchar_t)).c_str();
    }
    set(value);
  }
  ~ScopedClassValue() {
    if (key_ == nullptr) return;
    if (previous_) set(*previous_);
    ::RegCloseKey(key_);
    if (created_) ::RegDeleteTreeW(HKEY_CLASSES_ROOT, top_.c_str());
  }
  ScopedClassValue(const ScopedClassValue&) = delete;
  ScopedClassValue& operator=(const ScopedClassValue&) = delete;

 private:
  void set(const std::wstring& value) {
    ::RegSetValueExW(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

  std::wstring top_;
  bool created_ = false;
  HKEY key_ = nullptr;
  std::optional<std::wstring> previous_;
};

// One run of the program and what the stand-in saw in it.
struct PageLife {
  platform::RunOutput run;
  std::vector<json> events;
  fs::path folder;

  std::vector<json> all(std::string_view event) const {
    std::vector<json> found;
    for (const json& e : events) {
      if (e.value("event", "") == event) found.push_back(e);
    }
    return found;
  }
  std::optional<json> first(std::string_view event) const {
    const auto found = all(event);
    return found.empty() ? std::nullopt : std::optional(found.front());
  }
  // Where `event` comes in the report, or -1.
  int place(std::string_view event) const {
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].value("event", "") == event) return static_cast<int>(i);
    }
    return -1;
  }
  // The answers the program posted to the page, parsed.
  std::vector<json> answers() const {
    std::vector<json> parsed;
    for (const json& posted : all("posted")) parsed.push_back(json::parse(posted["json"].get<std::string>()));
    return parsed;
  }
};

class WebViewGlue : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::env_var("DISPLAY")) GTEST_SKIP() << "needs a display (Xvfb)";
    fs::create_directories(folder());
    fs::create_directories(root() / "servers");
    fs::create_directories(local_data());
  }

  fs::path folder() const { return dir_.path() / "stand-in"; }
  fs::path root() const { return dir_.path() / "root"; }
  fs::path local_data() const { return dir_.path() / "local"; }
  fs::path outside() const { return dir_.path(); }

  // Runs the program once with `play`, and reads what the stand-in saw.
  PageLife run_program(const json& play) {
    fs::remove(folder() / "report.jsonl");
    {
      std::ofstream out(folder() / "play.json", std::ios::binary);
      out << play.dump();
    }
    platform::ProcessRequest request;
    request.program = PROGRAM.string();
    request.working_dir = folder();
    request.extra_env = {{"ZELVIN_STAND_IN_FOLDER", folder().string()},
                         {"ZELVIN_TEST_ROOT", root().string()},
                         {"LOCALAPPDATA", local_data().string()}};
    request.time_limit = std::chrono::seconds(90);
    PageLife life;
    life.folder = folder();
    auto run = platform::run_to_completion(request);
    if (!run) {
      ADD_FAILURE() << "the program did not start: " << run.error();
      return life;
    }
    life.run = std::move(*run);
    for (const std::string& line : lines_of(folder() / "report.jsonl")) life.events.push_back(json::parse(line));
    EXPECT_FALSE(life.run.timed_out) << "the program did not end";
    return life;
  }

  // A page's whole life: the program ends with 0 once its window closed its controller, and
  // nothing went against the web view's rules on the way.
  PageLife play(const json& play) {
    PageLife life = run_program(play);
    EXPECT_EQ(life.run.status.code, 0) << life.run.stderr_text;
    const auto closed = life.first("controller_closed");
    EXPECT_TRUE(closed.has_value()) << "the window closed without closing its controller";
    if (closed) {
      // Every text the web view handed over was freed, once.
      const json& texts = (*closed)["texts"];
      EXPECT_GT(texts["handed_out"].get<int>(), 0);
      EXPECT_EQ(texts["freed"], texts["handed_out"]) << texts.dump();
      EXPECT_EQ(texts["freed_again"], 0) << texts.dump();
    }
    for (const char* fault : {"unplayed", "wrong_thread", "after_close", "play_failed", "answers_late", "not_closed"}) {
      for (const json& event : life.all(fault)) ADD_FAILURE() << event.dump();
    }
    return life;
  }

 private:
  testkit::TempDir dir_;
};

}  // namespace zelvin::shelltest
