#pragma once
// Game kinds whose install the test decides, put in place of the real registry.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "app/game_kind.h"

namespace zelvin::testkit {

using FakeInstall = std::function<Result<void>(const json& config, const std::filesystem::path& folder)>;

class FakeKind : public app::GameKind {
 public:
  FakeKind(std::string id, FakeInstall install) : id_(std::move(id)), install_(std::move(install)) {}
  std::string id() const override { return id_; }
  std::string display_name() const override { return "Fake " + id_; }
  app::InstallOperation install(json config, std::filesystem::path folder) const override {
    return [install = install_, config = std::move(config), folder = std::move(folder)] { return install(config, folder); };
  }

 private:
  std::string id_;
  FakeInstall install_;
};

// Every kind id of the product, each with the same install; the default registry comes
// back when the value goes.
class FakeKinds {
 public:
  explicit FakeKinds(FakeInstall install) {
    app::set_kind_registry([install] {
      std::vector<std::unique_ptr<app::GameKind>> kinds;
      for (const char* id : {"minecraft", "palworld", "ark", "nextcloud"}) kinds.push_back(std::make_unique<FakeKind>(id, install));
      return kinds;
    });
  }
  ~FakeKinds() { app::set_kind_registry(app::default_kind_registry()); }
  FakeKinds(const FakeKinds&) = delete;
  FakeKinds& operator=(const FakeKinds&) = delete;
};

// A place where fake installs wait until the test opens it, so that the test can act while
// a creation is under way. It opens by itself when it goes (and lets the installs waiting
// at it leave first), so a test that stops early leaves no install waiting for ever:
// declare it after the future that awaits the creation.
class InstallGate {
 public:
  ~InstallGate() {
    open();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ == 0; });
  }

  // For the install: waits until the gate is open.
  Result<void> pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    --waiting_;
    changed_.notify_all();
    return {};
  }
  // For the test: true once an install has come to the gate (false after 30 s).
  bool reached() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return arrived_ > 0; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  int waiting_ = 0;
  bool open_ = false;
};

}  // namespace zelvin::testkit
