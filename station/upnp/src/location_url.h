// Splitting the description URL a gateway announces into the host, port and path of the
// description request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace station {

// "scheme://host[:port]/path": the host runs up to the first '/' after "://", or to a ':' before
// that '/', which starts a decimal port (1 to 65535; 80 when none is written); the path is the text
// from that '/' to the end. False for a URL without "://", without a '/' after it, with an empty
// host, with a port that is not such a number, or holding blanks or control characters (they
// would end up in the request line).
bool SplitLocationUrl(std::string_view url, std::string *host, uint16_t *port, std::string *path);

// The description URL a gateway's search reply names. The reply counts up to its first zero byte;
// it must hold "200 OK", and the URL runs from its first "http://" to the next carriage return.
// False when any of these is missing.
bool LocationFromSearchReply(std::string_view reply, std::string *url);

}  // namespace station
