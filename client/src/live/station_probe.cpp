/*
 * Checks a station by logging in over a fresh TCP connection and, on an OK reply, stores the
 * station's reported name and channel count in its entry. Probe returns 0 on success or a negative
 * code for the step where it stopped. ProbeStationOffThread runs Probe on a worker thread over a
 * private copy of the entry, while the calling thread runs the connect message pump in 50 ms
 * slices. It copies the result back only if the caller did not abandon the probe.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <future>
#include <thread>

#include "client/stream_player.h"
#include "live_socket.h"
#include "platform/clock.h"
#include "wire/fixed_text.h"
#include "wire/jpnm_packet.h"

namespace client {

namespace {

constexpr uint32_t kProbeSliceMs = 50;

std::string FieldText(const char (&field)[32]) { return wire::GetText(reinterpret_cast<const uint8_t *>(field), sizeof field); }

}  // namespace

namespace {

int Probe(StationEntry &entry, const std::function<bool()> &stopped) {
  plat::Socket socket = plat::Socket::Tcp();
  if (!socket.Valid()) return -1;
  // No pump is passed: Probe may run on a worker thread, where only the stop test is polled.
  if (ConnectWithin(socket, FieldText(entry.address), entry.viewPort, kProbeConnectTimeoutMs, kProbeSliceMs, {},
                    stopped) != ConnectOutcome::kConnected)
    return -1;

  const wire::JpnmBytes request =
      wire::EncodeJpnmPacket(wire::MakeLoginRequest(FieldText(entry.user), FieldText(entry.password)));
  // -4 means the login could not be sent, -5 that no reply byte came within the limit or the wait
  // failed, -6 and -7 that the reply carried the failure status or any other non-OK one; -1 covers
  // everything else.
  if (!socket.SendAll(request.data(), request.size())) return -4;

  const uint32_t start = plat::TickCount();
  for (;;) {  // the reply's first byte, in slices so a stop is seen
    const uint32_t elapsed = plat::TickElapsed(plat::TickCount(), start);
    if (elapsed >= kProbeReplyTimeoutMs) return -5;
    const uint32_t left = kProbeReplyTimeoutMs - elapsed;
    const int ready = plat::WaitSocket(socket.Fd(), plat::kSocketReadable, left < kProbeSliceMs ? left : kProbeSliceMs);
    if (ready > 0) break;
    if (ready != plat::kSocketTimeout) return -5;
    if (stopped && stopped()) return -1;
  }
  // The whole 144-byte reply, within the same time limit; anything else is no usable reply.
  uint8_t reply[wire::kJpnmPacketSize];
  // start is reused, so the first-byte wait and this read share one kProbeReplyTimeoutMs budget.
  if (!ReceiveExactly(socket, reply, sizeof reply, start, kProbeReplyTimeoutMs, kProbeSliceMs, {}, stopped)) return -1;
  wire::JpnmPacket packet;
  if (!wire::DecodeJpnmPacket(reply, sizeof reply, &packet)) return -1;
  if (packet.code == wire::kJpnmStatusFail) return -6;
  if (packet.code != wire::kJpnmStatusOk) return -7;
  // Cleared first so a shorter new name leaves none of the old one behind.
  std::memset(entry.name, 0, sizeof entry.name);
  wire::PutText(reinterpret_cast<uint8_t *>(entry.name), sizeof entry.name, packet.name);
  entry.channelCount = static_cast<int>(packet.channel);
  return 0;
}

}  // namespace

int ProbeStation(StationEntry &entry) { return Probe(entry, {}); }

int ProbeStationOffThread(const StationEntry &entry, StationEntry *result, const std::function<bool()> &abandon) {
  // Shared with the worker so its entry copy and stop flag stay alive for as long as the task
  // runs.
  auto probe = std::make_shared<StationEntry>(entry);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::packaged_task<int()> task([probe, stop] { return Probe(*probe, [stop] { return stop->load(); }); });
  std::future<int> done = task.get_future();
  std::thread worker(std::move(task));
  const std::function<void()> pump = ConnectMessagePump();
  while (done.wait_for(std::chrono::milliseconds(kProbeSliceMs)) != std::future_status::ready) {
    if (pump) pump();
    if (abandon && abandon()) *stop = true;  // the worker gives up within a slice
  }
  worker.join();
  const int answer = done.get();
  // An abandoned probe reports -1 and leaves result untouched, even if the worker finished with 0.
  if (answer == 0 && result && !*stop) {
    std::memcpy(result->name, probe->name, sizeof result->name);
    result->channelCount = probe->channelCount;
  }
  return *stop ? -1 : answer;
}

}  // namespace client
