// What one viewer's streaming connection watches (live and P2P direct): the channel and stream
// kind the fan-out matches, the one stream consumer it holds in the capture library, and the
// switch request (JpnmPacket command 8) that moves it to another kind of the same channel. After
// a switch the frames of the old kind still queued are skipped up to the next key frame.
//
// Threads: Watches on the capture library's delivery threads (under the server's list lock);
// everything else on the connection's own thread, with no network lock held.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "station/net/live_station.h"
#include "station/net/send_ring.h"
#include "wire/jpnm_packet.h"

namespace station::net {

class StreamSelection {
 public:
  bool Watches(int channel, int kind) const {
    return channel_.load(std::memory_order_acquire) == channel && kind_.load(std::memory_order_acquire) == kind;
  }
  int Channel() const { return channel_.load(std::memory_order_acquire); }

  // Adds a consumer of kind for the capture handle and starts matching channel and kind.
  void Open(LiveStationServices &station, int handle, int channel, int kind) {
    station.SetStreamConsumer(handle, kind, true);
    handle_ = handle;
    heldKind_ = kind;
    kind_.store(kind, std::memory_order_release);
    channel_.store(channel, std::memory_order_release);
  }

  // Bytes the viewer sent while it streams: exactly one switch request switches, anything else
  // is ignored.
  void TakeRequest(LiveStationServices &station, const uint8_t *bytes, size_t size) {
    wire::JpnmPacket packet;
    if (size == wire::kJpnmPacketSize && wire::DecodeJpnmPacket(bytes, size, &packet) &&
        packet.code == wire::kJpnmSwitchStream)
      Switch(station, static_cast<int>(packet.value));
  }

  // Moves the consumer to kind; a kind other than 0, 1 and 2 asks for no stream, and no frame
  // matches it.
  void Switch(LiveStationServices &station, int kind) {
    ReleaseConsumer(station);
    kind_.store(kind, std::memory_order_release);
    if (kind >= 0 && kind <= 2) {
      station.SetStreamConsumer(handle_, kind, true);
      heldKind_ = kind;
    }
    switchNoted_ = true;
  }

  // Before a frame is sent: true when it is to be skipped (a switch is pending and it is not a
  // key frame). At a key frame the switch is done.
  bool SkipFrame(int frameType) {
    if (!switchPending_) {
      switchNoted_ = false;
      return false;
    }
    if (frameType != kKeyFrameType) return true;
    switchPending_ = false;
    switchNoted_ = false;
    return false;
  }
  // After a frame went out: a switch noted while it was sent takes effect from the next frame.
  void FrameSent() {
    if (switchNoted_) switchPending_ = true;
  }

  void StopMatching() { channel_.store(-1, std::memory_order_release); }
  void ReleaseConsumer(LiveStationServices &station) {
    if (heldKind_ >= 0) station.SetStreamConsumer(handle_, heldKind_, false);
    heldKind_ = -1;
  }

 private:
  std::atomic<int> channel_{-1};
  std::atomic<int> kind_{1};
  int handle_ = -1;
  int heldKind_ = -1;  // the kind whose consumer is held, -1 none
  bool switchPending_ = false;
  bool switchNoted_ = false;
};

}  // namespace station::net
