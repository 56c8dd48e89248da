// The live stream client and its playback-library binding through the shipped libraries: the
// station's live server on loopback fed by the capture library on the device simulator, the
// playback library loaded by name from the program folder, pictures checked on a headless video
// target. Malformed replies come from a scripted peer on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "client/halvik_player.h"
#include "client/live_snapshot.h"
#include "client/record_file.h"
#include "client/stream_player.h"
#include "live_station_fixture.h"
#include "platform/debug_output.h"
#include "platform/socket.h"
#include "wire/jpnm_packet.h"
#include "vexohw.h"
#include "wire/stream_chunk.h"

namespace client::test {
namespace {

// The playback library is loaded and opens its first port once, on the real clock, before any test
// installs a manual one: its port timer (made at load) and its audio output (made by the first
// open) wait on the clock of the moment they were made, for the rest of the process.
class PlaybackLibraryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(1, binding_.Load(PlaybackLibraryPath()));
    const PlayerEntryPoints &e = binding_.Entry();
    ASSERT_EQ(1, e.Play_SetStreamOpenMode(127, PLAY_STREAM_REALTIME));
    ASSERT_EQ(1, e.Play_OpenStream(127, 0, 0, kLiveStreamBufferSize));
    e.Play_CloseFile(127);
  }

 private:
  CHalvikPlayer binding_{nullptr};
};
[[maybe_unused]] const auto *const kLibrary = ::testing::AddGlobalTestEnvironment(new PlaybackLibraryEnvironment);

StationEntry EntryFor(uint16_t port, const char *user, const char *password) {
  StationEntry entry;
  std::snprintf(entry.address, sizeof entry.address, "127.0.0.1");
  std::snprintf(entry.user, sizeof entry.user, "%s", user);
  std::snprintf(entry.password, sizeof entry.password, "%s", password);
  entry.viewPort = port;
  return entry;
}

// ---- Binding ------------------------------------------------------------------------------------

TEST(LiveBinding, LoadsThePlaybackLibraryByNameOnceAndRefusesALibraryWithoutItsFunctions) {
  CHalvikPlayer first(nullptr), second(nullptr);
  ASSERT_EQ(1, first.Load(PlaybackLibraryPath()));
  EXPECT_EQ(RealProgramFolder() + "/libvexoplayer.so", first.LibraryPath());
  ASSERT_EQ(1, second.Load(PlaybackLibraryPath()));
  EXPECT_EQ(first.Module(), second.Module());  // one module in the process
  EXPECT_NE(first.Entry().Play_RefreshPlay, nullptr);
  EXPECT_EQ(first.Entry().Play_PlaySound, second.Entry().Play_PlaySound);
  // A bound binding answers 1 without loading again.
  EXPECT_EQ(1, first.Load("/nonexistent/libvexoplayer.so"));
  EXPECT_EQ(RealProgramFolder() + "/libvexoplayer.so", first.LibraryPath());

  plat::DebugCapture log;
  CHalvikPlayer missing(nullptr), lacking(nullptr);
  EXPECT_EQ(0, missing.Load(RealProgramFolder() + "/no-such-library.so"));
  EXPECT_FALSE(missing.Bound());
  // A library of the suite that is not the playback library lacks the first name.
  EXPECT_EQ(0, lacking.Load(RealProgramFolder() + "/libvexoplatform.so"));
  EXPECT_FALSE(lacking.Bound());
  EXPECT_EQ(lacking.Entry().Play_InitDDraw, nullptr);
  EXPECT_TRUE(log.Contains("cannot load")) << log.Text();
  EXPECT_TRUE(log.Contains("lacks Play_InitDDraw")) << log.Text();
}

// ---- Against the station's live server ----------------------------------------------------------

class LiveClientTest : public ::testing::Test {
 protected:
  LiveStation station_;
};

TEST_F(LiveClientTest, ProbeLogsInAndLearnsTheStationNameAndChannelCount) {
  StationEntry good = EntryFor(station_.Port(), "admin", kAdminPassword);
  EXPECT_EQ(0, ProbeStation(good));
  EXPECT_STREQ("Yard", good.name);
  EXPECT_EQ(kStationChannels, good.channelCount);

  StationEntry wrong = EntryFor(station_.Port(), "admin", "guess");
  EXPECT_EQ(-6, ProbeStation(wrong));
  EXPECT_STREQ("", wrong.name);

  // Nobody listens on the address's port: no connection.
  plat::Socket unused = plat::Socket::Tcp();
  ASSERT_TRUE(unused.Bind("127.0.0.1", 0));
  StationEntry closed = EntryFor(unused.LocalPort(), "admin", kAdminPassword);
  EXPECT_EQ(-1, ProbeStation(closed));
}

TEST_F(LiveClientTest, OpensAChannelAndItsLivePicturesReachTheWindowThroughThePlaybackLibrary) {
  plat::HeadlessVideoTarget window({352, 288});
  CPlayer player;
  player.BindPlayer(nullptr, 3, window.Handle());
  ASSERT_TRUE(player.Binding()->Bound());

  plat::DebugCapture log;
  ASSERT_EQ(1, player.Connect("127.0.0.1", station_.Port(), 1, "admin", kAdminPassword, window.Handle()));
  EXPECT_EQ(1, player.IsConnected());
  EXPECT_EQ(wire::kJpnmStreamFrames, player.StreamType());
  EXPECT_STREQ("127.0.0.1", player.GetStationAddress());
  ASSERT_TRUE(station_.Drive([&] { return window.Presentations() >= 3 && Colours(window.Last()) >= 8; }))
      << "frames delivered: " << player.FramesDelivered() << ", bytes " << player.TotalBytes();
  EXPECT_GT(player.FramesDelivered(), 0u);
  const auto picture = window.Last();
  EXPECT_EQ(352, picture.width);  // the CIF sub stream
  EXPECT_EQ(288, picture.height);
  EXPECT_FALSE(log.Contains(kAdminPassword)) << "a password reached the log";

  // Recording fails while the record file writer is missing, and says so.
  EXPECT_EQ(0, player.StartRecord(station_.Folder() + "/rec.mp4"));
  EXPECT_EQ(0, player.IsRecording());
  EXPECT_TRUE(log.Contains("record file writer is missing"));

  const int before = window.Presentations();
  player.Close();
  EXPECT_EQ(0, player.IsConnected());
  EXPECT_EQ(0u, player.StreamType());
  station_.Drive([] { return false; }, 200);
  EXPECT_EQ(before, window.Presentations());  // the port was closed: nothing drawn after Close

  // The same player connects again; a wrong password opens nothing.
  EXPECT_EQ(0, player.Connect("127.0.0.1", station_.Port(), 1, "admin", "guess", window.Handle()));
  EXPECT_EQ(0, player.IsConnected());
  ASSERT_EQ(1, player.Connect("127.0.0.1", station_.Port(), 2, "admin", kAdminPassword, window.Handle()));
  ASSERT_TRUE(station_.Drive([&] { return window.Presentations() > before; }));
}

// ---- A scripted peer ----------------------------------------------------------------------------

// Accepts one connection, reads the 144-byte request, sends each scripted piece in its own send
// (the gated ones only after Release; an empty piece ends the peer's sending), then waits until
// the client closes.
class ScriptedStation {
 public:
  explicit ScriptedStation(std::vector<std::vector<uint8_t>> script, std::vector<std::vector<uint8_t>> gated = {})
      : script_(std::move(script)), gated_(std::move(gated)) {
    listener_ = plat::Socket::Tcp();
    EXPECT_TRUE(listener_.Bind("127.0.0.1", 0));
    EXPECT_TRUE(listener_.Listen(4));
    if (gated_.empty()) released_.Set();
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedStation() { Join(); }
  // Waits until the peer has served its connection (the client closed its side).
  void Join() {
    released_.Set();
    if (thread_.joinable()) thread_.join();
  }
  uint16_t Port() const { return listener_.LocalPort(); }
  const std::vector<uint8_t> &Request() const { return request_; }
  void Release() { released_.Set(); }

 private:
  void Serve() {
    plat::Socket peer = listener_.Accept();
    if (!peer.Valid()) return;
    request_.resize(wire::kJpnmPacketSize);
    size_t have = 0;
    while (have < request_.size()) {
      const long n = ::recv(peer.Fd(), request_.data() + have, request_.size() - have, 0);
      if (n <= 0) break;
      have += static_cast<size_t>(n);
    }
    Send(peer, script_);
    released_.Wait();
    Send(peer, gated_);
    uint8_t sink[4096];
    while (::recv(peer.Fd(), sink, sizeof sink, 0) > 0) {
    }
  }
  static void Send(plat::Socket &peer, const std::vector<std::vector<uint8_t>> &pieces) {
    for (const auto &piece : pieces) {
      if (piece.empty()) ::shutdown(peer.Fd(), SHUT_WR);
      else peer.SendAll(piece.data(), piece.size());
    }
  }
  std::vector<std::vector<uint8_t>> script_, gated_;
  plat::Socket listener_;
  std::vector<uint8_t> request_;
  plat::Event released_{true};
  std::thread thread_;
};

std::vector<uint8_t> Reply(uint8_t status, uint32_t type = wire::kJpnmStreamFrames, const char *name = "") {
  wire::JpnmPacket p;
  p.code = status;
  p.value = type;
  p.channel = 4;
  p.name = name;
  const auto bytes = wire::EncodeJpnmPacket(p);
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A piece header with any length (the payload follows separately).
std::vector<uint8_t> PieceHeader(uint32_t length, bool last) {
  std::vector<uint8_t> h(wire::kStreamChunkHeaderSize);
  wire::EncodeStreamChunkHeader({length, true, last}, h.data());
  return h;
}

// A whole frame of `length` bytes of `fill` as pieces of at most 1200 bytes.
// A whole frame of length bytes. With a type its first bytes are a frame header of that type (the
// capture library's form, or the older 24-byte one when legacy).
std::vector<uint8_t> FrameBytes(size_t length, uint8_t fill, uint8_t type = 0, bool legacy = false) {
  std::vector<uint8_t> frame(length, fill);
  if (type != 0 && legacy) {
    VexohwPutLe32(frame.data(), 393);
    VexohwPutLe16(frame.data() + 4, static_cast<uint16_t>(length));
    frame[7] = type;
  } else if (type != 0) {
    StreamFrameHeader header{};
    header.magic = STREAM_FRAME_MAGIC;
    header.length = static_cast<uint32_t>(length);
    header.frameType = type;
    header.kind = type == FRAME_TYPE_AUDIO ? STREAM_KIND_AUDIO : STREAM_KIND_VIDEO;
    header.frameCheck = StreamFrameCheck(header.length, header.aux);
    WriteStreamFrameHeaderBytes(&header, frame.data());
  }
  return frame;
}

// A whole frame in the pieces the station sends it in.
std::vector<uint8_t> Pieces(const std::vector<uint8_t> &frame) {
  std::vector<uint8_t> out;
  uint8_t piece[wire::kStationChunkSize];
  for (size_t offset = 0; offset < frame.size(); offset += wire::kStationChunkPayload) {
    bool last = false;
    const size_t n = wire::BuildStreamChunk(frame.data(), frame.size(), offset, piece, &last);
    out.insert(out.end(), piece, piece + n);
  }
  return out;
}

std::vector<uint8_t> Frame(size_t length, uint8_t fill, uint8_t type = 0) { return Pieces(FrameBytes(length, fill, type)); }

// Moves a manual clock on in 10 ms steps whenever a thread waits on it, so the code's time limits
// pass without the test sleeping.
class ClockPusher {
 public:
  explicit ClockPusher(plat::ManualClock &clock)
      : thread_([this, &clock] {
          // Time moves on only while the connecting thread waits and no wait it released is
          // still to run, so a loaded machine cannot make it run ahead of the thread.
          while (!stop_) {
            if (clock.AwaitWaiters(1, std::chrono::milliseconds(20))) clock.Advance(10);
          }
        }) {}
  ~ClockPusher() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct ProbeCase {
  const char *what;
  std::vector<std::vector<uint8_t>> script;
  int result;
  const char *name;
};

TEST(LiveClientReplies, ProbeRepliesAreJudgedWholeAndSilenceTimesOut) {
  plat::ScopedManualClock clock;
  const std::vector<uint8_t> ok = Reply(wire::kJpnmStatusOk, 0, "Gate");
  std::vector<uint8_t> foreign = ok;
  foreign[3] = 'X';
  const std::vector<ProbeCase> cases = {
      {"accepted", {ok}, 0, "Gate"},
      {"accepted in two sends", {{ok.begin(), ok.begin() + 20}, {ok.begin() + 20, ok.end()}}, 0, "Gate"},
      {"refused", {Reply(wire::kJpnmStatusFail)}, -6, ""},
      {"another status", {Reply(wire::kJpnmStatusClosed)}, -7, ""},
      {"cut short", {{ok.begin(), ok.begin() + 100}, {}}, -1, ""},
      {"not the protocol", {foreign}, -1, ""},
      {"closed at once", {{}}, -1, ""},
      {"silent", {}, -5, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedStation peer(c.script);
    StationEntry entry = EntryFor(peer.Port(), "viewer", "pw");
    int result;
    {
      // Time runs on only where the reply is meant never to come: elsewhere the peer's answer
      // must not race the time limit.
      std::optional<ClockPusher> pusher;
      if (c.result == -5) pusher.emplace(clock.clock());
      result = ProbeStation(entry);
    }
    EXPECT_EQ(c.result, result);
    EXPECT_STREQ(c.name, entry.name);
    EXPECT_EQ(c.result == 0 ? 4 : 0, entry.channelCount);
    peer.Join();
    wire::JpnmPacket request;
    ASSERT_TRUE(wire::DecodeJpnmPacket(peer.Request().data(), peer.Request().size(), &request));
    EXPECT_EQ(wire::kJpnmLogin, request.code);
    EXPECT_EQ("viewer", request.name);
    EXPECT_EQ("pw", request.text);
  }
}

// The window's probe runs on a worker while the calling thread runs the message pump: here the
// pump itself moves time on, so a silent station times out only because the caller stayed free.
TEST(LiveClientReplies, TheWindowsProbeRunsOffItsThreadWhileThePumpRuns) {
  plat::ScopedManualClock clock;
  const std::thread::id caller = std::this_thread::get_id();
  int pumped = 0;
  SetConnectMessagePump([&] {
    EXPECT_EQ(caller, std::this_thread::get_id());
    ++pumped;
    if (clock->WaitingThreads() > 0) clock->Advance(kProbeReplyTimeoutMs);
  });
  {
    ScriptedStation silent({});
    StationEntry entry = EntryFor(silent.Port(), "viewer", "pw");
    EXPECT_LT(ProbeStationOffThread(entry, &entry), 0);  // no answer in time
    EXPECT_GT(pumped, 0);
    silent.Join();
  }
  SetConnectMessagePump({});
  ScriptedStation peer({Reply(wire::kJpnmStatusOk, 0, "Gate")});
  StationEntry entry = EntryFor(peer.Port(), "viewer", "pw"), result = entry;
  EXPECT_EQ(0, ProbeStationOffThread(entry, &result));
  EXPECT_STREQ("Gate", result.name);
  EXPECT_EQ(4, result.channelCount);
  EXPECT_STREQ("", entry.name);  // the entry given is only read
  peer.Join();
}

TEST(LiveClientReplies, AConnectThatCannotCompleteGivesUpAfterThreeSecondsOrWhenASecondOneComes) {
  plat::ScopedManualClock clock;
  // A listener that accepts nobody, its backlog filled: further connections stay pending.
  plat::Socket listener = plat::Socket::Tcp();
  ASSERT_TRUE(listener.Bind("127.0.0.1", 0));
  ASSERT_TRUE(listener.Listen(0));
  std::vector<plat::Socket> filling;
  for (int i = 0; i < 4; ++i) {
    filling.push_back(plat::Socket::Tcp());
    filling.back().SetNonBlocking(true);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(listener.LocalPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(filling.back().Fd(), reinterpret_cast<sockaddr *>(&to), sizeof to);
  }
  plat::HeadlessVideoTarget window;
  CPlayer player;
  player.BindPlayer(nullptr, 10, window.Handle());
  {
    ClockPusher pusher(clock.clock());
    const uint64_t start = clock->NowMs();
    EXPECT_EQ(0, player.Connect("127.0.0.1", listener.LocalPort(), 0, "viewer", "pw", window.Handle()));
    EXPECT_GE(clock->NowMs() - start, kConnectTimeoutMs);
  }
  EXPECT_EQ(0, player.IsConnected());
  EXPECT_FALSE(player.Receiving());

  // A Connect of the same player reached from the message pump returns at once and makes the
  // waiting one give up: the pump runs no more after it.
  int nested = -1, pumps = 0;
  SetConnectMessagePump([&] {
    if (++pumps == 2) nested = player.Connect("127.0.0.1", listener.LocalPort(), 1, "viewer", "pw", window.Handle());
  });
  {
    ClockPusher pusher(clock.clock());
    EXPECT_EQ(0, player.Connect("127.0.0.1", listener.LocalPort(), 0, "viewer", "pw", window.Handle()));
  }
  SetConnectMessagePump({});
  EXPECT_EQ(0, nested);
  EXPECT_EQ(2, pumps);
}

struct OpenCase {
  const char *what;
  std::vector<std::vector<uint8_t>> script;
  int connected;
  uint32_t streamType;
  size_t blob;
};

TEST(LiveClientReplies, OpenRepliesAreReadToTheirExactLengthAndBadOnesRefused) {
  plat::ScopedManualClock clock;
  const std::vector<uint8_t> ok = Reply(wire::kJpnmStatusOk);
  const std::vector<uint8_t> header = Reply(wire::kJpnmStatusOkHeader);
  std::vector<uint8_t> foreign = ok;
  foreign[0] = 'X';
  const std::vector<OpenCase> cases = {
      {"success", {ok}, 1, wire::kJpnmStreamFrames, 0},
      {"success in two sends", {{ok.begin(), ok.begin() + 100}, {ok.begin() + 100, ok.end()}}, 1, wire::kJpnmStreamFrames, 0},
      {"short reply, then the end", {{ok.begin(), ok.begin() + 143}, {}}, 0, 0, 0},
      {"refused", {Reply(wire::kJpnmStatusFail)}, 0, 0, 0},
      {"closed", {Reply(wire::kJpnmStatusClosed)}, 0, 0, 0},
      {"unknown status", {Reply(9)}, 0, 0, 0},
      {"other stream type", {Reply(wire::kJpnmStatusOk, 4)}, 1, 4, 0},
      {"not the protocol", {foreign}, 1, 0, 0},
      {"header blob", {Cat({header, Le32(16), std::vector<uint8_t>(16, 0xAB)})}, 1, wire::kJpnmStreamFrames, 16},
      {"header blob of 200", {Cat({header, Le32(200), std::vector<uint8_t>(200, 1)})}, 1, wire::kJpnmStreamFrames, 200},
      {"header blob over 200", {Cat({header, Le32(201), std::vector<uint8_t>(201, 1)})}, 0, 0, 0},
      {"huge header blob length", {Cat({header, Le32(0xFFFFFFFF), std::vector<uint8_t>(64, 1)})}, 0, 0, 0},
      {"header blob cut short", {Cat({header, Le32(50), std::vector<uint8_t>(20, 1)}), {}}, 0, 0, 0},
  };
  plat::HeadlessVideoTarget window;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedStation peer(c.script);
    CPlayer player;
    player.BindPlayer(nullptr, 7, window.Handle());
    EXPECT_EQ(c.connected, player.Connect("127.0.0.1", peer.Port(), 2, "viewer", "pw", window.Handle()));
    EXPECT_EQ(c.streamType, player.StreamType());
    EXPECT_EQ(c.blob, player.HeaderBlob().size());
    player.Close();
    peer.Join();
    ASSERT_EQ(wire::kJpnmPacketSize, peer.Request().size());
    wire::JpnmPacket request;
    ASSERT_TRUE(wire::DecodeJpnmPacket(peer.Request().data(), peer.Request().size(), &request));
    EXPECT_EQ(wire::kJpnmOpenLive, request.code);
    EXPECT_EQ(1, request.requestFlag);
    EXPECT_EQ(0u, request.value);  // the CIF sub stream
    EXPECT_EQ(2u, request.channel);
    EXPECT_EQ("viewer", request.name);
    EXPECT_EQ("pw", request.text);
  }
}

struct PieceCase {
  const char *what;
  std::vector<std::vector<uint8_t>> stream;  // after the reply
  uint64_t frames;                           // frames the library accepted
};

TEST(LiveClientReplies, DamagedPiecesAreSkippedWithoutOverrunAndWholeFramesGoOn) {
  plat::ScopedManualClock clock;
  const std::vector<uint8_t> frame = Frame(3000, 0x11);  // three pieces
  const std::vector<uint8_t> small = Frame(100, 0x22);
  const std::vector<uint8_t> garbage(700, 'T');
  const std::vector<PieceCase> cases = {
      {"whole frames", {frame, small}, 2},
      {"a piece split inside its header and its payload", {{frame.begin(), frame.begin() + 7}, {frame.begin() + 7, frame.begin() + 1500}, {frame.begin() + 1500, frame.end()}}, 1},
      {"garbage before a header", {garbage, small}, 1},
      {"length 0", {PieceHeader(0, true), small}, 1},
      {"length 1401", {PieceHeader(1401, true), std::vector<uint8_t>(1401, 0x33), small}, 1},
      {"length 0xFFFFFFFF", {PieceHeader(0xFFFFFFFF, true), std::vector<uint8_t>(2000, 0x44), small}, 1},
      {"a bare magic at the end", {small, {'T', 'C', 'P'}}, 1},
      // The 86th piece of 1200 bytes passes 102400: the frame so far is dropped with it; the
      // last two pieces arrive as a fragment of their own, then the next frame.
      {"a frame over 102400 bytes", {Frame(105400, 0x55), small}, 2},
  };
  plat::HeadlessVideoTarget window;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<uint8_t>> script = {Reply(wire::kJpnmStatusOk)};
    script.insert(script.end(), c.stream.begin(), c.stream.end());
    ScriptedStation peer(script);
    CPlayer player;
    player.BindPlayer(nullptr, 8, window.Handle());
    ASSERT_EQ(1, player.Connect("127.0.0.1", peer.Port(), 0, "viewer", "pw", window.Handle()));
    size_t total = 0;
    for (const auto &piece : c.stream) total += piece.size();
    EXPECT_TRUE(Eventually([&] { return player.TotalBytes() == total; })) << player.TotalBytes() << " of " << total;
    EXPECT_TRUE(Eventually([&] { return player.FramesDelivered() == c.frames; })) << player.FramesDelivered();
    EXPECT_EQ(1, player.IsConnected());
    player.Close();
  }
}

// A record file written to disk, standing in for the client's storage (built elsewhere).
class PlainRecordFile final : public LiveRecordFile {
 public:
  void SetHeaderBlob(const uint8_t *, size_t) override {}
  int Open(const std::string &path) override {
    out_.open(path, std::ios::binary | std::ios::trunc);
    path_ = path;
    return out_.is_open() ? 1 : 0;
  }
  int Write(const uint8_t *data, size_t length) override {
    out_.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(length));
    written_ += length;
    return static_cast<int>(length);
  }
  void Close() override { out_.close(); }
  uint64_t FrameBytesWritten() const override { return written_; }
  std::string Path() const override { return path_; }

 private:
  std::ofstream out_;
  std::string path_;
  uint64_t written_ = 0;
};

TEST(LiveClientReplies, ARecordingKeepsItsFileOnlyFrom204800BytesOfFrames) {
  plat::ScopedManualClock clock;
  SetRecordFileFactory([] { return std::make_unique<PlainRecordFile>(); });
  plat::HeadlessVideoTarget window;
  // One file per process: two runs of this program at once must not share it.
  const std::string path = ::testing::TempDir() + "/live_record_" + std::to_string(::getpid()) + ".mp4";
  for (const auto &[last, kept] : std::vector<std::pair<size_t, int>>{{102399, 0}, {102400, 1}}) {
    SCOPED_TRACE(last);
    ScriptedStation peer({Reply(wire::kJpnmStatusOk)}, {Frame(102400, 1, FRAME_TYPE_I), Frame(last, 2)});
    CPlayer player;
    player.BindPlayer(nullptr, 9, window.Handle());
    ASSERT_EQ(1, player.Connect("127.0.0.1", peer.Port(), 0, "viewer", "pw", window.Handle()));
    ASSERT_EQ(1, player.StartRecord(path));
    EXPECT_EQ(0, player.StartRecord(path));  // already recording
    peer.Release();
    ASSERT_TRUE(Eventually([&] { return player.FramesDelivered() == 2; }));
    EXPECT_EQ(kept, player.StopRecord());
    EXPECT_EQ(0, player.IsRecording());
    EXPECT_EQ(kept == 1, std::filesystem::exists(path));
    if (kept) {
      EXPECT_EQ(102400 + last, std::filesystem::file_size(path));
    }
    player.Close();
  }
  std::filesystem::remove(path);
  SetRecordFileFactory({});
}

std::vector<uint8_t> Joined(const std::vector<std::vector<uint8_t>> &parts) {
  std::vector<uint8_t> all;
  for (const auto &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A recording begins at the stream's next key frame: the predicted frames and sound before it
// would decode as grey blocks. Both header forms, a frame too short for its header, a stream
// already at a key frame.
TEST(LiveClientReplies, ARecordingBeginsAtTheNextKeyFrame) {
  plat::ScopedManualClock clock;
  SetRecordFileFactory([] { return std::make_unique<PlainRecordFile>(); });
  plat::HeadlessVideoTarget window;
  const std::string path = ::testing::TempDir() + "/live_key_" + std::to_string(::getpid()) + ".mp4";
  const auto whole = [](size_t length, uint8_t fill, uint8_t type, bool legacy = false) {
    return FrameBytes(length, fill, type, legacy);
  };
  struct KeyCase {
    const char *what;
    std::vector<std::vector<uint8_t>> frames;  // whole frames, sent in pieces
    size_t firstKept;                          // index of the file's first frame
  };
  const std::vector<KeyCase> cases = {
      {"predicted frames and sound first",
       {whole(1000, 1, FRAME_TYPE_P), whole(500, 2, FRAME_TYPE_AUDIO), whole(102400, 3, FRAME_TYPE_I),
        whole(102400, 4, FRAME_TYPE_P), whole(500, 5, FRAME_TYPE_AUDIO)},
       2},
      {"the older header form", {whole(1000, 1, FRAME_TYPE_P, true), whole(102400, 2, FRAME_TYPE_I, true), whole(102400, 3, FRAME_TYPE_P, true)}, 1},
      {"a piece of bytes too short for a header", {std::vector<uint8_t>(20, 9), whole(102400, 2, FRAME_TYPE_I), whole(102400, 3, FRAME_TYPE_P)}, 1},
      {"a key frame at once", {whole(102400, 1, FRAME_TYPE_I), whole(102400, 2, FRAME_TYPE_P)}, 0},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<uint8_t>> pieces;
    for (const auto &frame : c.frames) pieces.push_back(Pieces(frame));
    ScriptedStation peer({Reply(wire::kJpnmStatusOk)}, pieces);
    CPlayer player;
    player.BindPlayer(nullptr, 9, window.Handle());
    ASSERT_EQ(1, player.Connect("127.0.0.1", peer.Port(), 0, "viewer", "pw", window.Handle()));
    ASSERT_EQ(1, player.StartRecord(path));
    peer.Release();
    ASSERT_TRUE(Eventually([&] { return player.FramesDelivered() == c.frames.size(); })) << player.FramesDelivered();
    EXPECT_EQ(1, player.StopRecord());
    const std::vector<std::vector<uint8_t>> kept(c.frames.begin() + static_cast<long>(c.firstKept), c.frames.end());
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(file == Joined(kept)) << file.size() << " bytes, " << Joined(kept).size() << " expected";
    player.Close();
  }
  std::filesystem::remove(path);
  SetRecordFileFactory({});
}

// A full disk while recording: the shipped record file on /dev/full fails its write, the
// recording stops and the window is told once.
TEST(LiveClientReplies, AFullDiskStopsTheRecordingAndIsReportedOnce) {
  plat::ScopedManualClock clock;
  SetRecordFileFactory(MakeMediaRecordFile);  // the client's own record file
  plat::HeadlessVideoTarget window;
  ScriptedStation peer({Reply(wire::kJpnmStatusOk)}, {Frame(102400, 1, FRAME_TYPE_I), Frame(1000, 2)});
  CPlayer player;
  player.BindPlayer(nullptr, 9, window.Handle());
  ASSERT_EQ(1, player.Connect("127.0.0.1", peer.Port(), 0, "viewer", "pw", window.Handle()));
  ASSERT_EQ(1, player.StartRecord("/dev/full"));
  EXPECT_FALSE(player.TakeRecordFailure());
  peer.Release();
  ASSERT_TRUE(Eventually([&] { return player.FramesDelivered() == 2; }));
  EXPECT_EQ(0, player.IsRecording());
  EXPECT_TRUE(player.TakeRecordFailure());
  EXPECT_FALSE(player.TakeRecordFailure());
  player.Close();
  SetRecordFileFactory({});
}

// The decode callback's grab for a snapshot: only a port with a request, only a whole picture
// (the size handed over must hold width x height x 2 bytes), copied, taken once; a cancelled
// request takes nothing.
TEST(LiveSnapshot, GrabsTheNextWholePictureOfARequestedPortOnly) {
  std::vector<uint8_t> picture(8 * 4 * 2);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i);
  const PlayDecodedFrameInfo info{8, 4, 0, PLAY_PIXEL_YUY2};
  const int whole = static_cast<int>(picture.size());
  GrabbedPicture taken;

  EXPECT_FALSE(RequestLiveSnapshot(kSnapshotPortCount, nullptr, 0));
  GrabDecodedPicture(3, picture.data(), whole, &info);  // no request
  EXPECT_FALSE(TakeLiveSnapshot(3, taken));

  ASSERT_TRUE(RequestLiveSnapshot(3, nullptr, 0));
  GrabDecodedPicture(4, picture.data(), whole, &info);      // another port
  GrabDecodedPicture(3, picture.data(), whole - 1, &info);  // cut short
  const PlayDecodedFrameInfo empty{0, 4, 0, PLAY_PIXEL_YUY2};
  GrabDecodedPicture(3, picture.data(), whole, &empty);
  GrabDecodedPicture(3, nullptr, whole, &info);
  EXPECT_TRUE(LiveSnapshotPending(3));
  EXPECT_FALSE(TakeLiveSnapshot(3, taken));

  GrabDecodedPicture(3, picture.data(), whole + 100, &info);  // a larger buffer: the picture's bytes
  EXPECT_FALSE(LiveSnapshotPending(3));
  picture[0] = 0xFF;  // the library's buffer changes after the call
  ASSERT_TRUE(TakeLiveSnapshot(3, taken));
  EXPECT_EQ(8, taken.width);
  EXPECT_EQ(4, taken.height);
  ASSERT_EQ(picture.size(), taken.yuy2.size());
  EXPECT_EQ(0, taken.yuy2[0]);
  EXPECT_EQ(63, taken.yuy2[63]);
  EXPECT_FALSE(TakeLiveSnapshot(3, taken));

  ASSERT_TRUE(RequestLiveSnapshot(5, nullptr, 0));
  CancelLiveSnapshot(5);
  GrabDecodedPicture(5, picture.data(), whole, &info);
  EXPECT_FALSE(TakeLiveSnapshot(5, taken));
}

}  // namespace
}  // namespace client::test
