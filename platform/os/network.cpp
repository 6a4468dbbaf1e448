/*
 * Answers the connection query from a replaceable probe or, while none is set, from the kernel's
 * routing tables under /proc, read afresh at each call. The setter and the query share the probe
 * through one function-local static, without a lock.
 */
#include "platform/os/network.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::function<bool()>& Probe() {
  static std::function<bool()> probe;
  return probe;
}

bool HasDefaultRoute() {
  {
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // the heading
    while (std::getline(routes, line)) {
      std::istringstream fields(line);
      std::string iface, destination;
      // A table that cannot be opened yields no lines, so the search just moves on to IPv6.
      if (fields >> iface >> destination && destination == "00000000" && iface != "lo") return true;
    }
  }
  std::ifstream routes6("/proc/net/ipv6_route");
  std::string line;
  while (std::getline(routes6, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, source, sourcePrefix, nextHop, metric, refs, use, flags, iface;
    if (fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refs >> use >> flags >>
        iface) {
      // Linux can list an unreachable ::/0 route on lo, which must not count as a connection.
      if (destination == std::string(32, '0') && prefix == "00" && iface != "lo") return true;
    }
  }
  return false;
}

}  // namespace

bool InternetGetConnectedState(DWORD* flags, DWORD /*reserved*/) {
  const bool online = Probe() ? Probe()() : HasDefaultRoute();
  if (flags != nullptr) *flags = online ? INTERNET_CONNECTION_LAN : 0;
  return online;
}

void SetInternetConnectionProbe(std::function<bool()> probe) { Probe() = std::move(probe); }
