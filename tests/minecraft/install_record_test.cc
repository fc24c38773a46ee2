// A failed install as the server's record and the listing keep it, the real Minecraft kind
// against the stand-in services.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/registry_commands.h"
#include "tests/app/record_files.h"
#include "tests/minecraft/install_fixture.h"

namespace zelvin::minecraft {
namespace {

TEST_F(Install, ALinkRefusedFromAReplyIsRecordedShortAndWithoutItsPassword) {
  const std::string link = services_.plain_url("/v1/\r\n\tpackages/" + std::string(8 << 20, 'v') + ".json");
  const std::string with_secret = "http://user:secret@" + link.substr(7);
  services_.set_json("/mc/game/version_manifest_v2.json",
                     {{"versions", json::array({json{{"id", "1.21.4"}, {"url", with_secret}}})}});
  std::string shown = link.substr(0, 300);
  std::replace_if(shown.begin(), shown.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
  const std::string refusal = "Adresse refusée (HTTPS requis): " + shown + "…";

  const Result<std::string> created = app::create_server(
      {{"game", "minecraft"}, {"name", "Survie"}, {"version", "1.21.4"}, {"server_type", "Vanilla"}});
  ASSERT_FALSE(created);
  ASSERT_EQ(created.error().size(), refusal.size());  // before a comparison that would print 8 MiB
  EXPECT_EQ(created.error(), refusal);
  const json record = testkit::read_record(server_folder("Survie"));
  ASSERT_EQ(record["error_msg"].get<std::string>().size(), refusal.size());
  EXPECT_EQ(record["error_msg"], refusal);
  const json listed = app::list_servers();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["error_msg"], refusal);
  EXPECT_LT(core::render_compact(listed).size(), 1000u);
  EXPECT_EQ(services_.plain_hits(), 0);
}

}  // namespace
}  // namespace zelvin::minecraft
