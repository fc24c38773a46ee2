#pragma once
// Game kinds whose install the test decides, put in place of the real registry.

#include <filesystem>
#include <functional>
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

}  // namespace zelvin::testkit
