// Test peers started as separate programs (Python servers) announce where they listen with one
// line "READY <port>" on their output, after any warnings.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace plat::test {

// Reads fd up to the "READY <port>" line and returns the port; 0 when the output ends before it.
inline uint16_t ReadReadyPort(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1) {
    if (c != '\n') {
      line.push_back(c);
    } else if (line.starts_with("READY ")) {
      return static_cast<uint16_t>(std::atoi(line.c_str() + 6));
    } else {
      line.clear();
    }
  }
  return 0;
}

}  // namespace plat::test
