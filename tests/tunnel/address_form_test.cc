// What counts as a public address, whatever the source that names it.
#include <gtest/gtest.h>

#include <string>

#include "tunnel/address_form.h"

namespace zelvin::tunnel {
namespace {

TEST(TunnelAddress, OnlyAHostOrAnIpAddressWithAnOptionalPort) {
  const std::string host_253 = std::string(241, 'a') + ".joinmc.link";
  ASSERT_EQ(host_253.size(), MAX_HOST_CHARS);
  struct Case {
    std::string text;
    bool address;
  };
  const Case cases[] = {
      {"ab-cd.gl.joinmc.link", true},
      {"ab-cd.gl.joinmc.link:25565", true},
      {"Play.Example.NET", true},
      {"147.185.221.16", true},
      {"147.185.221.16:1", true},
      {"x.ply.gg:65535", true},
      {host_253, true},
      {host_253 + ":25565", true},
      {"[2001:db8::1]", true},
      {"[2001:db8::1]:25565", true},
      {"[2001:db8:0:0:0:0:0:1]", true},
      {"[::1]", true},
      {"[::]", true},
      {"[::ffff:192.0.2.1]:443", true},
      {"", false},
      {"a" + host_253, false},
      {"a" + host_253 + ":25565", false},
      {std::string(20 << 20, 'a'), false},
      {"ab.gl.joinmc.link\nEvil: 1", false},
      {"ab.gl.joinmc.link\r", false},
      {"\x1b[31mab.gl.joinmc.link", false},
      {"ab.gl.joinmc.link\x1b]0;title\x07", false},
      {std::string("ab.gl\0.joinmc.link", 18), false},
      {"https://u:PASSWORD@ab.gl.joinmc.link", false},
      {"u:PASSWORD@ab.gl.joinmc.link", false},
      {"ab.gl.joinmc.link/path", false},
      {"ab gl.joinmc.link", false},
      {" ab.gl.joinmc.link", false},
      {"h\xC3\xA9.joinmc.link", false},
      {"ab.gl.joinmc.link:", false},
      {":25565", false},
      {"x.ply.gg:0", false},
      {"x.ply.gg:65536", false},
      {"x.ply.gg:99999", false},
      {"x.ply.gg:025565", false},
      {"x.ply.gg:+80", false},
      {"x.ply.gg:80:80", false},
      {"2001:db8::1", false},
      {"[2001:db8::1", false},
      {"[2001:db8::1]25565", false},
      {"[2001:db8::1]:", false},
      {"[2001:db8::1]:0", false},
      {"[]", false},
      {"[x.ply.gg]", false},
      {"[2001:db8::g]", false},
      {"[1:2:3:4:5:6:7]", false},
      {"[1:2:3:4:5:6:7:8:9]", false},
      {"[1::2::3]", false},
      {"[12345::1]", false},
      {"[::ffff:256.0.2.1]", false},
      {"[::1]x.ply.gg", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_tunnel_address(c.text), c.address) << c.text.substr(0, 80);
}

}  // namespace
}  // namespace zelvin::tunnel
