/*
 * Parses the description URL out of a gateway's search reply and splits it into the host, port and
 * path of the description request. Both functions only read their input, and they write their
 * outputs only on the path that returns true, so a failed call leaves the caller's strings and
 * port as they were.
 */
#include "location_url.h"

#include <limits>

namespace station {

bool SplitLocationUrl(std::string_view url, std::string *host, uint16_t *port, std::string *path) {
  for (unsigned char c : url) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return false;
  const std::string_view rest = url.substr(scheme + 3);
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view authority = rest.substr(0, slash);
  uint32_t number = 80;
  const size_t colon = authority.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    // At most five digits are accepted, so the number stays at or below 99999 before the range
    // check. For example ":8080" gives 8080, while ":0", ":65536" and ":" all fail.
    if (digits.empty() || digits.size() > 5) return false;
    number = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    if (number == 0 || number > std::numeric_limits<uint16_t>::max()) return false;
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return false;
  *host = std::string(authority);
  *port = static_cast<uint16_t>(number);
  *path = std::string(rest.substr(slash));
  return true;
}

bool LocationFromSearchReply(std::string_view reply, std::string *url) {
  // The view is cut at its first zero byte, so text after a NUL can supply neither "200 OK" nor
  // the URL.
  reply = reply.substr(0, reply.find('\0'));
  if (reply.find("200 OK") == std::string_view::npos) return false;
  const size_t start = reply.find("http://");
  if (start == std::string_view::npos) return false;
  const size_t end = reply.find('\r', start);
  if (end == std::string_view::npos) return false;
  *url = std::string(reply.substr(start, end - start));
  return true;
}

}  // namespace station
