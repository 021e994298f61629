// Client addresses as the server compares and counts them. An IPv6 socket
// sees IPv4 peers in their mapped form (::ffff:127.0.0.1): they are the same
// peers as on an IPv4 socket, so they are read as IPv4. One IPv6 host is
// given a whole /64 and can name a fresh address for every request, so
// limits count an IPv6 client by its /64.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// The address with an IPv4-mapped IPv6 address turned into IPv4.
boost::asio::ip::address Unmapped(const boost::asio::ip::address& address);

// What limits count a client by: an IPv4 address as it is, an IPv6 address
// as its /64 ("2001:db8:1:2::/64"). A text that is no address stays as it is.
std::string LimitKey(const boost::asio::ip::address& address);
std::string LimitKey(std::string_view address);

// The /48 ("2001:db8:1::/48") that an IPv6 limit key's /64 lies in, where a
// site's many /64s are grouped when they all ask at once; "" for any other key.
std::string SiteKey(std::string_view limitKey);

// Addresses and networks, as `--trusted-proxy` lists them:
// "127.0.0.1", "::1", "10.0.0.0/8, fd00::/8".
class AddressSet {
 public:
  // Nullopt with *error set when an entry is no address or network.
  static std::optional<AddressSet> Parse(std::string_view list, std::string* error);
  bool empty() const { return networks_.empty(); }
  bool Contains(const boost::asio::ip::address& address) const;
  // False when no peer of a socket bound to `local` can be in the set: a
  // socket on a loopback address only ever sees loopback peers.
  bool MayHoldPeerOf(const boost::asio::ip::address& local) const;
  std::string ToString() const;

 private:
  struct Network {
    boost::asio::ip::address_v6 base;  // IPv4 as mapped, so one comparison serves both
    unsigned bits;                     // of the 128
    bool v4;
  };
  static bool InNetwork(const Network& network, const boost::asio::ip::address_v6& address);
  std::vector<Network> networks_;
};

}  // namespace qx
