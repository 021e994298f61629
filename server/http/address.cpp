/*
 * Brings client addresses into one form for comparing and counting. Mapped IPv6 is read as IPv4.
 * An IPv6 limit key keeps the first 64 bits, and a site key keeps the first 48. AddressSet parses
 * a comma list into networks held as IPv6 bases with prefix lengths: IPv4 ones are mapped and
 * their prefixes raised by 96. One bitwise check, InNetwork, then serves both families for
 * Contains and MayHoldPeerOf, and ToString undoes the mapping.
 */
#include "server/http/address.h"

#include <charconv>

namespace qx {

namespace ip = boost::asio::ip;

namespace {

ip::address_v6 AsV6(const ip::address& address) {
  // A mapped address is ::ffff:a.b.c.d, so its IPv4 bits sit in the last 32 of the 128.
  return address.is_v4() ? ip::make_address_v6(ip::v4_mapped, address.to_v4()) : address.to_v6();
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

ip::address Unmapped(const ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, address.to_v6());
  return address;
}

std::string LimitKey(const ip::address& address) {
  const ip::address plain = Unmapped(address);
  if (plain.is_v4()) return plain.to_string();
  ip::address_v6::bytes_type bytes = plain.to_v6().to_bytes();
  // Bytes 8 to 15 are the interface part: 2001:db8:1:2:a:b:c:d becomes 2001:db8:1:2::/64.
  for (size_t i = 8; i < bytes.size(); ++i) bytes[i] = 0;
  return ip::address_v6(bytes).to_string() + "/64";
}

std::string LimitKey(std::string_view address) {
  boost::system::error_code ec;
  const ip::address parsed = ip::make_address(address, ec);
  // A text that does not parse is returned unchanged as its own key.
  return ec ? std::string(address) : LimitKey(parsed);
}

std::string SiteKey(std::string_view limitKey) {
  // IPv4 keys and unparsed texts never end in "/64", so they get "".
  if (!limitKey.ends_with("/64")) return {};
  boost::system::error_code ec;
  const ip::address_v6 network = ip::make_address_v6(std::string(limitKey.substr(0, limitKey.size() - 3)), ec);
  if (ec) return {};
  ip::address_v6::bytes_type bytes = network.to_bytes();
  for (size_t i = 6; i < bytes.size(); ++i) bytes[i] = 0;
  return ip::address_v6(bytes).to_string() + "/48";
}

std::optional<AddressSet> AddressSet::Parse(std::string_view list, std::string* error) {
  AddressSet set;
  // Only a wholly blank list is empty. An empty entry, as in "a,,b" or a trailing comma, is an
  // error.
  if (Trimmed(list).empty()) return set;
  for (bool more = true; more;) {
    const size_t comma = list.find(',');
    const std::string_view entry = Trimmed(list.substr(0, comma));
    more = comma != std::string_view::npos;
    if (more) list.remove_prefix(comma + 1);
    if (entry.empty()) {
      if (error) *error = "an entry of the list is empty";
      return std::nullopt;
    }
    const size_t slash = entry.find('/');
    boost::system::error_code ec;
    // Because of Unmapped, a mapped address given with a prefix is read as IPv4, and its prefix
    // must then be at most 32.
    const ip::address address = Unmapped(ip::make_address(entry.substr(0, slash), ec));
    const unsigned most = address.is_v4() ? 32 : 128;
    unsigned bits = most;
    bool good = !ec;
    if (good && slash != std::string_view::npos) {
      const std::string_view digits = entry.substr(slash + 1);
      // A slash with no digits, any sign or trailing text, or a prefix too large for the family
      // fails here.
      auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
      good = failed == std::errc() && end == digits.data() + digits.size() && !digits.empty() && bits <= most;
    }
    if (!good) {
      if (error) *error = "\"" + std::string(entry) + "\" is neither an IP address nor a network such as 10.0.0.0/8";
      return std::nullopt;
    }
    Network network{AsV6(address), address.is_v4() ? bits + 96 : bits, address.is_v4()};
    // The base with the host bits cleared, so 10.1.2.3/8 means 10.0.0.0/8.
    auto bytes = network.base.to_bytes();
    for (unsigned i = 0; i < 128; ++i)
      if (i >= network.bits) bytes[i / 8] &= static_cast<unsigned char>(~(0x80u >> (i % 8)));
    network.base = ip::address_v6(bytes);
    set.networks_.push_back(network);
  }
  return set;
}

bool AddressSet::InNetwork(const Network& network, const ip::address_v6& address) {
  const auto want = network.base.to_bytes(), have = address.to_bytes();
  // Only the first bits bits are compared, so a /0 network holds every address.
  for (unsigned i = 0; i < network.bits; ++i) {
    const unsigned char bit = static_cast<unsigned char>(0x80u >> (i % 8));
    if ((want[i / 8] & bit) != (have[i / 8] & bit)) return false;
  }
  return true;
}

bool AddressSet::Contains(const ip::address& address) const {
  const ip::address_v6 wide = AsV6(Unmapped(address));
  for (const Network& network : networks_)
    if (InNetwork(network, wide)) return true;
  return false;
}

bool AddressSet::MayHoldPeerOf(const ip::address& local) const {
  const ip::address plain = Unmapped(local);
  // A socket on an IPv4 address sees only IPv4 peers; one on loopback only
  // loopback peers (127.0.0.0/8, ::1). Two networks meet when the wider one
  // holds the other's base.
  std::optional<Network> only;
  if (plain.is_loopback())
    only = plain.is_v4() ? Network{AsV6(ip::make_address("127.0.0.0")), 104, true}
                         : Network{ip::address_v6::loopback(), 128, false};
  for (const Network& network : networks_) {
    if (plain.is_v4() && !network.v4) continue;
    if (!only) return true;
    if (network.v4 != only->v4) continue;
    if (network.bits <= only->bits ? InNetwork(network, only->base) : InNetwork(*only, network.base)) return true;
  }
  return false;
}

std::string AddressSet::ToString() const {
  std::string out;
  for (const Network& network : networks_) {
    if (!out.empty()) out += ", ";
    const ip::address shown =
        network.v4 ? ip::address(ip::make_address_v4(ip::v4_mapped, network.base)) : ip::address(network.base);
    out += shown.to_string();
    const unsigned bits = network.v4 ? network.bits - 96 : network.bits;
    // Prefixes are shown back out of 32 for IPv4, and a full-length one is left off, so a single
    // address prints as it was given.
    if (bits != (network.v4 ? 32u : 128u)) out += "/" + std::to_string(bits);
  }
  return out;
}

}  // namespace qx
