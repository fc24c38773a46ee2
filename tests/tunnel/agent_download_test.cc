// setup_playit fetching the agent from a loopback stand-in of its release page when it is
// missing, and only then.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "core/environment.h"
#include "tests/support/tls_test_server.h"
#include "tests/tunnel/tunnel_fixture.h"
#include "tunnel/agent_setup.h"

namespace zelvin::tunneltest {
namespace {

using tunnel::setup_playit;

class AgentDownload : public TunnelFixture {
 protected:
  static constexpr const char* ASSET = "/playit-cloud/playit-agent/releases/latest/download/playit-windows-x86_64.exe";

  AgentDownload() {
    release_.server().Get(ASSET, [this](const httplib::Request&, httplib::Response& res) {
      ++downloads_;
      res.status = status_;
      res.set_content("MZ agent bytes", "application/octet-stream");
    });
    release_.start();
    core::Environment env = core::environment();
    env.services.playit_release = release_.base_url();
    env.ca_bundle = release_.ca_bundle();
    core::set_environment(env);
  }

  testkit::TlsTestServer release_;
  std::atomic<int> status_{200};
  std::atomic<int> downloads_{0};
};

TEST_F(AgentDownload, FetchedWhenMissingOnly) {
  status_ = 404;
  auto refused = setup_playit(false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Erreur téléchargement playit.gg: HTTP 404 Not Found pour " + release_.base_url() + ASSET);
  EXPECT_FALSE(fs::exists(playit_dir() / "playit.exe"));

  // Fetched into the agent folder; this system can't run a Windows program, so the start
  // fails after the download.
  status_ = 200;
  auto fetched = setup_playit(false);
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().starts_with("Erreur lancement playit: ")) << fetched.error();
  EXPECT_EQ(read_file(playit_dir() / "playit.exe"), "MZ agent bytes");
  EXPECT_EQ(downloads_, 2);
  (void)setup_playit(false);
  EXPECT_EQ(downloads_, 2);

  // The agent folder can't be made.
  fs::remove_all(playit_dir());
  write_file(playit_dir(), "a file where the folder goes");
  auto no_folder = setup_playit(false);
  ASSERT_FALSE(no_folder);
  EXPECT_TRUE(no_folder.error().starts_with("Erreur dossier playit: ")) << no_folder.error();
}

}  // namespace
}  // namespace zelvin::tunneltest
