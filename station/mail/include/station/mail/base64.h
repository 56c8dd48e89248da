// Base64 as mail bodies and SMTP AUTH LOGIN carry it: the standard alphabet with "=" padding and
// no line breaks (callers break lines where their format wants them).
#pragma once

#include <cstddef>
#include <string>

namespace station {

// Every three bytes become four characters; a last group of one or two bytes becomes two or three
// characters and "=" up to four. Thread-safe.
std::string Base64Encode(const void *bytes, size_t length);

}  // namespace station
