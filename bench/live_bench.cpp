// Live fan-out: one D1 main stream at 25 frames per second fanned out over loopback to more and
// more viewers. Measures the capture thread's share of one core spent in the fan-out (the copy
// into every viewer's ring), the whole process's share (the connection threads sending, the
// viewers reading), the time from the capture callback to the frame's last byte read by a viewer,
// and the key frames that viewers which keep up did not get. Beside it: what sending the same
// bytes straight from the capture thread to every socket would cost that thread.
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench.h"
#include "platform/socket.h"
#include "station/net/live_server.h"
#include "vexohw.h"
#include "wire/jpnm_packet.h"
#include "wire/stream_chunk.h"

namespace {

constexpr int kRate = 25;
constexpr size_t kKeyBytes = 60'000;  // a D1 key frame at about 2 Mbit/s
constexpr size_t kPBytes = 8'000;
constexpr int kGop = 25;

// Lets every viewer watch the one channel.
class OpenStation final : public station::net::LiveStationServices {
 public:
  int OpenedChannelCount() override { return 1; }
  int CaptureHandle(int) override { return 0; }
  void SetStreamConsumer(int, int, bool) override {}
  bool CheckUserPassword(const std::string &, const std::string &, const std::string &) override { return true; }
  bool MayViewChannel(const std::string &, int) override { return true; }
  station::net::StationIdentity Identity() override { return {}; }
};

double NowUs() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

struct Viewer {
  plat::Socket socket = plat::Socket::Tcp();
  std::thread thread;
  std::vector<double> latencies;
  int keyFrames = 0;
};

// Reads chunks and notes, per whole frame, the time since the producer handed it over.
void ReadFrames(Viewer &v, const std::vector<std::atomic<double>> &sentAt) {
  std::vector<uint8_t> buffer(1 << 16);
  size_t fill = 0;
  std::vector<uint8_t> frameStart;
  bool inFrame = false;
  for (;;) {
    long n = v.socket.Receive(buffer.data() + fill, buffer.size() - fill);
    if (n <= 0) return;
    fill += static_cast<size_t>(n);
    size_t at = 0;
    wire::StreamChunkHeader h;
    while (fill - at >= wire::kStreamChunkHeaderSize && wire::DecodeStreamChunkHeader(buffer.data() + at, fill - at, &h) &&
           fill - at >= wire::kStreamChunkHeaderSize + h.payloadLength) {
      const uint8_t *payload = buffer.data() + at + wire::kStreamChunkHeaderSize;
      if (h.first) {
        StreamFrameHeader fh{};
        ReadStreamFrameHeaderBytes(payload, h.payloadLength, &fh);
        inFrame = fh.frameSeq < sentAt.size();
        frameStart.assign(payload, payload + std::min<size_t>(h.payloadLength, STREAM_FRAME_HEADER_SIZE));
      }
      if (h.last && inFrame) {
        StreamFrameHeader fh{};
        ReadStreamFrameHeaderBytes(frameStart.data(), frameStart.size(), &fh);
        v.latencies.push_back(NowUs() - sentAt[fh.frameSeq].load());
        if (fh.frameType == FRAME_TYPE_I) ++v.keyFrames;
      }
      at += wire::kStreamChunkHeaderSize + h.payloadLength;
    }
    std::memmove(buffer.data(), buffer.data() + at, fill - at);
    fill -= at;
  }
}

struct Result {
  double fanOutCore = 0;   // share of one core on the capture thread
  double processCore = 0;  // share of one core, whole process
  double medianMs = 0;
  double p99Ms = 0;
  int keySent = 0;
  int keyMissedMax = 0;    // the most key frames one viewer missed
};

Result Run(int viewers, double seconds) {
  OpenStation station;
  station::net::LiveServer server(station, {0, "127.0.0.1", viewers + 8});
  server.Start();
  const int frames = static_cast<int>(seconds * kRate);
  std::vector<std::atomic<double>> sentAt(static_cast<size_t>(frames) + 1);
  std::vector<std::unique_ptr<Viewer>> pool;
  for (int i = 0; i < viewers; ++i) {
    auto v = std::make_unique<Viewer>();
    v->socket.Connect("127.0.0.1", server.Port());
    auto request = wire::EncodeJpnmPacket(wire::MakeOpenLiveRequest(0, 1, "bench", "bench"));
    v->socket.SendAll(request.data(), request.size());
    uint8_t reply[wire::kJpnmPacketSize];
    for (size_t got = 0; got < sizeof reply;) {
      long n = v->socket.Receive(reply + got, sizeof reply - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    Viewer *raw = v.get();
    v->thread = std::thread([raw, &sentAt] { ReadFrames(*raw, sentAt); });
    pool.push_back(std::move(v));
  }

  std::vector<uint8_t> key(kKeyBytes), p(kPBytes);
  Result r;
  double fanOutCpu = 0;
  const double processStart = bench::ProcessCpuSeconds();
  const double wallStart = bench::WallSeconds();
  for (int seq = 1; seq <= frames; ++seq) {
    const bool isKey = seq % kGop == 1;
    std::vector<uint8_t> &frame = isKey ? key : p;
    StreamFrameHeader h{};
    h.magic = STREAM_FRAME_MAGIC;
    h.length = static_cast<uint32_t>(frame.size());
    h.frameType = isKey ? FRAME_TYPE_I : FRAME_TYPE_P;
    h.frameSeq = static_cast<uint32_t>(seq);
    WriteStreamFrameHeaderBytes(&h, frame.data());
    if (isKey) ++r.keySent;
    sentAt[static_cast<size_t>(seq)] = NowUs();
    const double cpu = bench::ThreadCpuSeconds();
    server.FanOutStream(0, frame.data(), static_cast<int>(frame.size()), h.frameType);
    fanOutCpu += bench::ThreadCpuSeconds() - cpu;
    const double next = wallStart + static_cast<double>(seq) / kRate;
    const double wait = next - bench::WallSeconds();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
  // Let the last frames arrive, then end every viewer.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double wall = bench::WallSeconds() - wallStart;
  r.processCore = (bench::ProcessCpuSeconds() - processStart) / wall;
  r.fanOutCore = fanOutCpu / wall;
  server.Stop();
  std::vector<double> all;
  for (auto &v : pool) {
    v->thread.join();
    r.keyMissedMax = std::max(r.keyMissedMax, r.keySent - v->keyFrames);
    all.insert(all.end(), v->latencies.begin(), v->latencies.end());
  }
  std::sort(all.begin(), all.end());
  if (!all.empty()) {
    r.medianMs = all[all.size() / 2] / 1000.0;
    r.p99Ms = all[all.size() * 99 / 100] / 1000.0;
  }
  return r;
}

// The same bytes sent from the capture thread itself, one blocking send per viewer and piece:
// what the thread would pay without rings (and it would wait for the slowest viewer).
double DirectSendCore(int viewers, double seconds) {
  std::vector<plat::Socket> senders, receivers;
  plat::Socket listener = plat::Socket::Tcp();
  listener.Bind("127.0.0.1", 0);
  listener.Listen(viewers + 8);
  std::vector<std::thread> drains;
  for (int i = 0; i < viewers; ++i) {
    plat::Socket s = plat::Socket::Tcp();
    s.Connect("127.0.0.1", listener.LocalPort());
    receivers.push_back(listener.Accept());
    senders.push_back(std::move(s));
  }
  for (auto &r : receivers)
    drains.emplace_back([&r] {
      uint8_t sink[1 << 16];
      while (r.Receive(sink, sizeof sink) > 0) {
      }
    });
  std::vector<uint8_t> key(kKeyBytes), p(kPBytes);
  uint8_t chunk[wire::kStationChunkSize];
  const int frames = static_cast<int>(seconds * kRate);
  double cpu = 0;
  const double wallStart = bench::WallSeconds();
  for (int seq = 1; seq <= frames; ++seq) {
    std::vector<uint8_t> &frame = seq % kGop == 1 ? key : p;
    const double before = bench::ThreadCpuSeconds();
    for (auto &s : senders) {
      bool last = false;
      for (size_t offset = 0; !last;) {
        size_t n = wire::BuildStreamChunk(frame.data(), frame.size(), offset, chunk, &last);
        s.SendAll(chunk, n);
        offset += n - wire::kStreamChunkHeaderSize;
      }
    }
    cpu += bench::ThreadCpuSeconds() - before;
    const double wait = wallStart + static_cast<double>(seq) / kRate - bench::WallSeconds();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
  const double wall = bench::WallSeconds() - wallStart;
  for (auto &s : senders) ::shutdown(s.Fd(), SHUT_RDWR);
  for (auto &t : drains) t.join();
  return cpu / wall;
}

}  // namespace

VEXO_BENCH_LINE(LiveFanOut, 60) {
  const double seconds = options.quick ? 2.0 : 8.0;
  bench::Table &t = report.Add(
      "Live fan-out: one D1 main stream (25 frames/s, 60 KB key frames every 25, 8 KB P frames) to N viewers over "
      "loopback",
      {"viewers", "fan-out, % of one core", "process, % of one core", "callback to viewer, median ms",
       "p99 ms", "key frames missed (worst viewer)", "direct sends on the capture thread, % of one core"});
  t.Note("anchor: sending each frame to every viewer directly on the capture thread (the last column), in the same run");
  const std::vector<int> counts = options.quick ? std::vector<int>{1, 50, 200} : std::vector<int>{1, 25, 50, 100, 200, 400};
  for (int n : counts) {
    const Result r = Run(n, seconds);
    const double direct = DirectSendCore(n, seconds);
    t.Row({std::to_string(n), bench::Fixed(100 * r.fanOutCore, 2), bench::Fixed(100 * r.processCore, 1),
           bench::Fixed(r.medianMs, 2), bench::Fixed(r.p99Ms, 2),
           std::to_string(r.keyMissedMax) + " of " + std::to_string(r.keySent), bench::Fixed(100 * direct, 2)});
  }
  t.Note("fan-out: CPU time of the capture thread inside FanOutStream (one copy per viewer into its send ring) per "
         "second of stream; process: every thread, the viewers' reading included.");
  t.Note("callback to viewer: from the FanOutStream call to the viewer reading the frame's last piece.");
}
