// What a station (or anything listening at its address) answers the live client: the input's
// first byte chooses the station probe (the login reply read by ProbeStation) or a channel's open
// (the open reply, its stream header blob and the stream that follows, read by CPlayer::Connect
// and its receive thread); the rest is everything the peer sends before it hangs up, served over
// a loopback connection.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "client/stream_player.h"
#include "loopback_peer.h"

namespace {

void Probe() {
  client::StationEntry entry;
  std::strcpy(entry.address, "127.0.0.1");
  std::strcpy(entry.user, "admin");
  std::strcpy(entry.password, "secret");
  entry.viewPort = fuzzpeer::Peer().Port();
  const int answer = client::ProbeStation(entry);
  if (answer != 0 && answer != -1 && answer != -4 && answer != -5 && answer != -6 && answer != -7) __builtin_trap();
  if (std::memchr(entry.name, 0, sizeof entry.name) == nullptr) __builtin_trap();  // the name stays a text
}

void Open() {
  client::CPlayer player;
  if (player.Connect("127.0.0.1", fuzzpeer::Peer().Port(), 0, "admin", "secret", nullptr) == 1) {
    if (player.HeaderBlob().size() > client::kHeaderBlobSize) __builtin_trap();
    // The peer hung up after its bytes: the receive thread ends once it has parsed them all.
    while (player.Receiving()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    if (player.FramesDelivered() != 0) __builtin_trap();  // no playback library is bound
  }
  player.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzzpeer::Peer().Serve({std::vector<uint8_t>(data + 1, data + size)});
  if (data[0] & 1) Open();
  else Probe();
  fuzzpeer::Peer().Finish();
  return 0;
}
