// Feeds arbitrary bytes to the parsers of what a P2P peer sends: a viewer's first request, the
// relay commands, the poll's request record, the server description and the relay greeting.
#include <cstddef>
#include <cstdint>

#include "wire/p2p_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  wire::JpnmPacket packet;
  (void)wire::ClassifyP2PRequest(data, size, &packet);
  uint32_t kind = 0;
  (void)wire::ParseRelayCommand(data, size, &kind);
  wire::P2PRequestRecord record;
  if (wire::DecodeP2PRequestRecord(data, size, &record)) (void)wire::EncodeP2PRequestRecord(record);
  wire::P2PServerDescription description;
  (void)wire::DecodeP2PServerDescription(data, size, &description);
  wire::P2PRelayHelloFields hello;
  (void)wire::DecodeP2PRelayHello(data, size, &hello);
  return 0;
}
