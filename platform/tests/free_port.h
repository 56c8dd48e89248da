// A TCP port for a test's server whose port is a setting fixed before it starts (where 0, "any
// free port", is refused or the test must know the port in advance).
//
// A port learnt by binding port 0 and closing it is an ephemeral one: on a busy machine another
// program's connection or port-0 bind can take it before the server binds it. This one is taken
// below the system's ephemeral range, which the system never hands out by itself, at random so
// that test programs running at once seldom pick the same, and checked free by a bind on every
// address. It never returns a port it returned before in the same process.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <mutex>
#include <random>
#include <set>

namespace plat::test {

inline uint16_t FreeFixedPort() {
  static std::mutex mutex;
  static std::set<uint16_t> given;
  static std::mt19937 random{std::random_device{}()};
  std::lock_guard<std::mutex> hold(mutex);
  unsigned low = 32768, high = 60999;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
  // Below the ephemeral range when there is room there, else above it.
  unsigned from = 10000, to = low - 1;
  if (low <= from + 1000) from = high + 1, to = 65535;
  if (from > to) return 0;
  std::uniform_int_distribution<unsigned> pick(from, to);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const auto port = static_cast<uint16_t>(pick(random));
    if (given.count(port)) continue;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    if (free) {
      given.insert(port);
      return port;
    }
  }
  return 0;
}

}  // namespace plat::test
