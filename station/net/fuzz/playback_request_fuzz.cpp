// Feeds arbitrary bytes, split in two receives, to the playback server's request parser.
#include <cstddef>
#include <cstdint>

#include "station/net/playback_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  station::net::PlaybackRequest request;
  const size_t half = size / 2;
  station::net::ParsePlaybackRequest(request, data, half);
  station::net::ParsePlaybackRequest(request, data + half, size - half);
  return 0;
}
