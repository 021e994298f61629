// Client addresses as limits count them and as --trusted-proxy lists them.
#include <gtest/gtest.h>

#include "server/http/address.h"

namespace qx {
namespace {

namespace ip = boost::asio::ip;

// The cases show the key rule: an IPv4 address stays as it is, an IPv4-mapped IPv6 peer is keyed
// by its dotted IPv4 form, and an IPv6 address keeps its first 64 bits with the rest zeroed, so
// "2001:db8:1:2::1" and "2001:db8:1:2:aaaa:…" share one count; text that is no address comes back
// unchanged.
TEST(ClientAddress, LimitsCountIpv4AsItIsAndIpv6ByItsSlash64) {
  const struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"::ffff:127.0.0.1", "127.0.0.1"},  // an IPv4 peer on an IPv6 socket
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(LimitKey(std::string_view(c.address)), c.key) << c.address;
}

TEST(ClientAddress, AnIpv6ClientsSlash64LiesInItsSitesSlash48) {
  const struct {
    const char* key;
    const char* site;
  } cases[] = {
      {"2001:db8:1:2::/64", "2001:db8:1::/48"},
      {"2001:db8:1:ff00::/64", "2001:db8:1::/48"},
      {"::/64", "::/48"},
      {"192.0.2.7", ""},
      {"unix", ""},
      {"nonsense/64", ""},
  };
  // SiteKey widens a /64 key to its /48; an IPv4 key, "unix" or a malformed "/64" key gives the
  // empty string.
  for (const auto& c : cases) EXPECT_EQ(SiteKey(c.key), c.site) << c.key;
}

TEST(ClientAddress, TrustedProxiesAreComparedAsAddressesAndNetworks) {
  std::string error;
  // Entries may carry spaces on either side of the commas.
  auto set = AddressSet::Parse("127.0.0.1, ::1,10.1.2.3/8 ,fd00::/8", &error);
  ASSERT_TRUE(set) << error;
  EXPECT_EQ(set->ToString(), "127.0.0.1, ::1, 10.0.0.0/8, fd00::/8");
  const struct {
    const char* peer;
    bool trusted;
  } cases[] = {
      {"127.0.0.1", true},
      {"::ffff:127.0.0.1", true},
      {"127.0.0.2", false},
      {"0:0:0:0:0:0:0:1", true},
      {"10.200.0.1", true},
      {"11.0.0.1", false},
      {"::ffff:10.9.9.9", true},
      {"fd12:3456::1", true},
      {"fe80::1", false},
      {"::a00:1", false},  // an IPv4-compatible spelling is not the IPv4 address
  };
  for (const auto& c : cases) EXPECT_EQ(set->Contains(ip::make_address(c.peer)), c.trusted) << c.peer;

  for (const char* bad : {"localhost", "10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/x", "1.2.3.4,", ""}) {
    auto parsed = AddressSet::Parse(bad, &error);
    // A bad list may give either no set or an empty one; both count as refused.
    EXPECT_TRUE(!parsed || parsed->empty()) << bad;
  }
}

TEST(ClientAddress, AProxyThatNoPeerOfTheSocketCanBeIsNoticed) {
  const struct {
    const char* proxies;
    const char* local;
    bool may;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1", true},
      {"10.0.0.1", "127.0.0.1", false},
      {"::1", "127.0.0.1", false},
      {"127.0.0.1", "::1", false},
      {"::1", "::1", true},
      {"0.0.0.0/0", "127.0.0.1", true},
      {"127.5.0.0/16", "127.0.0.1", true},
      {"127.0.0.1", "0.0.0.0", true},
      {"fd00::/8", "0.0.0.0", false},
      {"127.0.0.1", "::", true},  // a dual-stack socket sees IPv4 peers as mapped
      {"10.0.0.1", "10.0.0.2", true},
  };
  for (const auto& c : cases) {
    auto set = AddressSet::Parse(c.proxies, nullptr);
    ASSERT_TRUE(set) << c.proxies;
    EXPECT_EQ(set->MayHoldPeerOf(ip::make_address(c.local)), c.may) << c.proxies << " on " << c.local;
  }
}

}  // namespace
}  // namespace qx
