// Feeds arbitrary bytes to every parser of what a peer sends: live requests and replies, stream
// chunk headers, central-server replies, station information and user lists.
#include <cstddef>
#include <cstdint>

#include "wire/dnsd_message.h"
#include "wire/jprd_packet.h"
#include "wire/jpnm_packet.h"
#include "wire/stream_chunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  wire::JpnmPacket packet;
  size_t at = wire::FindJpnmPacket(data, size);
  if (at < size) wire::DecodeJpnmPacket(data + at, size - at, &packet);
  wire::JprdRequest request;
  const size_t jprd = wire::FindJprdRequest(data, size);
  if (jprd < size && wire::DecodeJprdRequest(data + jprd, size - jprd, &request)) {
    (void)wire::ParseJprdTime(request.text);
    (void)wire::ParseJprdTime(request.endText);
  }
  wire::JprdReply jprdReply;
  wire::DecodeJprdReply(data, size, &jprdReply);
  wire::JprdRecordEntry entry;
  wire::DecodeJprdRecordEntry(data, size, &entry);
  wire::StreamChunkHeader chunk;
  wire::DecodeStreamChunkHeader(data, size, &chunk);
  wire::DnsdReply reply;
  wire::DecodeDnsdReply(data, size, &reply);
  wire::StationInfo info;
  wire::DecodeStationInfo(data, size, &info);
  for (const auto &record : wire::ParseRemoteUserList(data, size)) {
    (void)record.Name();
    (void)record.ChannelDenied(35);
  }
  return 0;
}
