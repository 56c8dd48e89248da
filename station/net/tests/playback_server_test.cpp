// The playback server over loopback, against record files written by the station's own record
// file writer and rows in a real station database.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../core/tests/temp_program_folder.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "../src/connection_cap.h"
#include "../src/start_gate.h"
#include "platform/socket.h"
#include "station/core/record_table.h"
#include "station/core/station_db.h"
#include "station/net/avi_record_reader.h"
#include "station/net/playback_server.h"
#include "station/record/avi_record_file.h"
#include "wire/jprd_packet.h"
#include "wire/stream_chunk.h"

namespace station::net {
namespace {

// A video frame as the capture library delivers it: header, then payload bytes.
std::vector<uint8_t> VideoFrame(uint32_t seq, bool key, size_t payload) {
  std::vector<uint8_t> f(28 + payload, static_cast<uint8_t>(seq));
  std::memset(f.data(), 0, 28);
  plat::PutLe32(f.data(), 400);
  plat::PutLe32(f.data() + 4, static_cast<uint32_t>(f.size()));
  f[9] = key ? 1 : 3;
  plat::PutLe32(f.data() + 12, seq);
  plat::PutLe16(f.data() + 24, 50);  // 8-bit PCM blocks of 360 bytes
  plat::PutLe16(f.data() + 26, 1);
  return f;
}

std::vector<uint8_t> AudioBlock(uint8_t fill) {
  std::vector<uint8_t> b(28 + 360, fill);
  std::memset(b.data(), 0, 28);
  plat::PutLe32(b.data() + 4, static_cast<uint32_t>(b.size()));
  return b;
}

std::vector<uint8_t> ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PlaybackServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.OpenStationDb());
    records_ = folder_.Path() + "/drive/DVR_Record";
    ASSERT_EQ(0, ::system(("mkdir -p " + records_ + "/Video/CH01/20240102").c_str()));
    StartServer(256);
  }
  void TearDown() override { server_->Stop(); }
  void StartServer(int maxClients) {
    PlaybackServerOptions options;
    options.port = 0;
    options.bindAddress = "127.0.0.1";
    options.maxClients = maxClients;
    options.recordFolders = [this] { return std::vector<std::string>{records_}; };
    server_ = std::make_unique<PlaybackServer>(db_, options);
    ASSERT_TRUE(server_->Start());
  }
  // Stops the server when it goes: before the manual clock its threads wait on.
  struct StopFirst {
    std::unique_ptr<PlaybackServer> &server;
    ~StopFirst() { server->Stop(); }
  };
  // A server started again on the manual clock the test installed (keep the guard after the clock).
  [[nodiscard]] StopFirst RestartOnTheClock(int maxClients = 256) {
    server_->Stop();
    StartServer(maxClients);
    return StopFirst{server_};
  }

  // Writes a record file with the station's writer: frames with the given sequence numbers and
  // key flags, audio blocks between frames whose numbers leave a gap; adds its table row.
  std::string WriteRecord(const std::string &name, const std::vector<std::pair<uint32_t, bool>> &frames,
                          size_t payload, const char *time = "2024-01-02 10:00:00", bool close = true) {
    const std::string path = records_ + "/Video/CH01/20240102/" + name;
    auto file = std::make_unique<CAviFileObj>();
    file->SetChannel(0);
    EXPECT_GE(file->SetVideoFormat(kFccVideo, 352, 288, 25, 1), 0);
    EXPECT_GE(file->SetAudioFormat(0), 0);
    EXPECT_GE(file->Open(path, kAviCreateWrite), 0);
    uint32_t previous = 0;
    for (const auto &[seq, key] : frames) {
      for (uint32_t s = previous + 1; previous != 0 && s < seq; ++s) file->WriteAudio(AudioBlock(static_cast<uint8_t>(s)).data(), 388, 0);
      const auto f = VideoFrame(seq, key, payload);
      EXPECT_EQ(0, file->WriteVideo(f.data(), static_cast<int>(f.size()), key ? 1 : 0, 0));
      previous = seq;
    }
    if (close) file->Close();
    else open_.push_back(std::move(file));
    plat::CsLock hold(StationDbLock());
    EXPECT_TRUE(db_.ExecDml("insert into REC_TABLE (REC_NAME,CH_NUM,REC_PATH,REC_TIME) values (?,?,?,?)",
                            {name, 0, path, std::string(time)}));
    return path;
  }

  // A connection from the loopback address that sends the request; setUp sets the socket up first.
  plat::Socket SendFrom(const std::string &address, const wire::JprdRequestBytes &request,
                        const std::function<void(plat::Socket &)> &setUp) {
    plat::Socket s = plat::Socket::Tcp();
    setUp(s);
    EXPECT_TRUE(s.Bind(address, 0));
    EXPECT_TRUE(s.Connect("127.0.0.1", server_->Port()));
    EXPECT_TRUE(s.SendAll(request.data(), request.size()));
    return s;
  }

  plat::Socket Send(const wire::JprdRequest &request) {
    plat::Socket s = plat::Socket::Tcp();
    EXPECT_TRUE(s.Connect("127.0.0.1", server_->Port()));
    const auto bytes = wire::EncodeJprdRequest(request);
    EXPECT_TRUE(s.SendAll(bytes.data(), bytes.size()));
    return s;
  }
  static bool ReadExactly(plat::Socket &s, uint8_t *into, size_t size) {
    for (size_t got = 0; got < size;) {
      const long n = s.Receive(into + got, size - got);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }
  static wire::JprdReply Reply(plat::Socket &s) {
    uint8_t bytes[16];
    wire::JprdReply reply{99, 99, 99};
    if (ReadExactly(s, bytes, 16)) wire::DecodeJprdReply(bytes, 16, &reply);
    return reply;
  }
  static bool Closed(plat::Socket &s) {
    uint8_t b;
    return s.Receive(&b, 1) == 0;
  }
  // One whole frame of the play stream.
  static std::vector<uint8_t> Frame(plat::Socket &s) {
    std::vector<uint8_t> frame;
    while (true) {
      uint8_t header[12];
      wire::StreamChunkHeader h;
      if (!ReadExactly(s, header, 12) || !wire::DecodeStreamChunkHeader(header, 12, &h) || h.payloadLength > 1200)
        return {};
      const size_t at = frame.size();
      frame.resize(at + h.payloadLength);
      if (!ReadExactly(s, frame.data() + at, h.payloadLength)) return {};
      if (h.last) return frame;
    }
  }

  TempProgramFolder folder_;
  StationDb db_;
  std::string records_;
  std::unique_ptr<PlaybackServer> server_;
  std::vector<std::unique_ptr<CAviFileObj>> open_;
};

TEST_F(PlaybackServerTest, SearchCoversTheStartsWholeDayInTableOrderEitherWayRound) {
  WriteRecord("01CH20240101235959.avi", {{1, true}}, 10, "2024-01-01 23:59:59");
  const std::string a = WriteRecord("01CH20240102000000.avi", {{1, true}}, 10, "2024-01-02 00:00:00");
  const std::string b = WriteRecord("01CH20240102070000.avi", {{1, true}}, 10, "2024-01-02 07:00:00");
  WriteRecord("01CH20240103000000.avi", {{1, true}}, 10, "2024-01-03 00:00:00");
  struct Case {
    const char *start, *end;
    uint32_t channel;
    uint32_t status;
    size_t entries;
  } cases[] = {{"20240102083000", "20240103000000", 0, 0, 2},
               {"20240103083000", "20240102000000", 0, 0, 2},  // exchanged
               {"20240102083000", "20240103000000", 1, 6, 0},  // other channel
               {"2024010208300x", "20240103000000", 0, 6, 0}};
  for (const Case &c : cases) {
    plat::Socket s = Send({c.channel, wire::kJprdSearch, 0, c.start, c.end});
    const wire::JprdReply reply = Reply(s);
    EXPECT_EQ(c.status, reply.status) << c.start;
    std::vector<wire::JprdRecordEntry> entries;
    uint8_t bytes[156];
    while (ReadExactly(s, bytes, 156)) {
      wire::JprdRecordEntry e;
      ASSERT_TRUE(wire::DecodeJprdRecordEntry(bytes, 156, &e));
      entries.push_back(e);
    }
    ASSERT_EQ(c.entries, entries.size()) << c.start;
    if (c.entries == 2) {
      EXPECT_EQ(a, entries[0].path);
      EXPECT_EQ("20240102000000", entries[0].startTime);
      EXPECT_EQ(b, entries[1].path);
    }
  }
}

// A peer holding connections without a request fills only its own share: a player from another
// address is answered at once.
TEST_F(PlaybackServerTest, IdleConnectionsOfOnePeerLeaveRoomForOthers) {
  WriteRecord("01CH20240102000000.avi", {{1, true}}, 10, "2024-01-02 00:00:00");
  std::vector<plat::Socket> idle;
  for (int i = 0; i <= 32; ++i) {
    plat::Socket s = plat::Socket::Tcp();
    ASSERT_TRUE(s.Bind("127.0.0.2", 0));
    ASSERT_TRUE(s.Connect("127.0.0.1", server_->Port()));
    idle.push_back(std::move(s));
  }
  // The answer to a connection that brought no whole request, then the close.
  EXPECT_EQ(wire::kJprdStatusNone, Reply(idle.back()).status) << "the 33rd connection of one address";
  EXPECT_TRUE(Closed(idle.back()));
  plat::Socket s = Send({0, wire::kJprdSearch, 0, "20240102000000", "20240103000000"});
  EXPECT_EQ(0u, Reply(s).status);
  for (size_t i = 0; i + 1 < idle.size(); ++i) {
    pollfd p{idle[i].Fd(), POLLIN, 0};
    EXPECT_EQ(0, ::poll(&p, 1, 0)) << "the first 32 stay held";
  }
}

// Nine addresses (127.0.0.2 to .10) each hold 32 plays whose data they never read: a search from
// a fresh address is answered at once when a play of the address holding the most is not yet
// answered, and otherwise as soon as the plays stopped moving for kIdlePlaceMs on the clock (until
// then they look like plays being read, which are never given away).
TEST_F(PlaybackServerTest, UnreadPlaysOfNineAddressesLeaveRoomForAFreshOne) {
  plat::ScopedManualClock clock;
  const StopFirst stopFirst = RestartOnTheClock();
  std::vector<std::pair<uint32_t, bool>> frames;
  for (uint32_t i = 0; i < 60; ++i) frames.push_back({i + 1, i % 10 == 0});
  const std::string path = WriteRecord("01CH20240102000000.avi", frames, 3000, "2024-01-02 00:00:00");
  const auto request = wire::EncodeJprdRequest({0, wire::kJprdPlay, 0, path, ""});
  std::vector<plat::Socket> plays;
  for (int peer = 0; peer < 9; ++peer) {
    for (int i = 0; i < 32; ++i) {
      plays.push_back(SendFrom("127.0.0." + std::to_string(2 + peer), request, [](plat::Socket &s) {
        const int small = 4096;
        ::setsockopt(s.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      }));
    }
  }
  const auto search = wire::EncodeJprdRequest({0, wire::kJprdSearch, 0, "20240102000000", "20240103000000"});
  auto searchFromAFreshAddress = [&] {
    plat::Socket s = plat::Socket::Tcp();
    EXPECT_TRUE(s.Bind("127.0.0.11", 0));
    EXPECT_TRUE(s.Connect("127.0.0.1", server_->Port()));
    EXPECT_TRUE(s.SendAll(search.data(), search.size()));
    return Reply(s).status;
  };
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  uint32_t status = searchFromAFreshAddress();
  while (status != wire::kJprdStatusFound && std::chrono::steady_clock::now() < guard) {
    EXPECT_EQ(wire::kJprdStatusNone, status);  // refused: every play answered and moving
    clock->Advance(kIdlePlaceMs);
    status = searchFromAFreshAddress();
  }
  EXPECT_EQ(wire::kJprdStatusFound, status);
  // The plays whose places were taken end on their own threads, soon but not at once.
  const auto ended = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server_->ActiveClients() > 256 && std::chrono::steady_clock::now() < ended) std::this_thread::yield();
  EXPECT_LE(server_->ActiveClients(), 256);
  server_->Stop();  // while its clock stands
}

// A play whose viewer takes nothing ends once no byte moved for a minute on the clock; so does
// a finished play whose viewer then says nothing.
TEST_F(PlaybackServerTest, APlayNobodyReadsEndsAfterAMinute) {
  plat::ScopedManualClock clock;
  const StopFirst stopFirst = RestartOnTheClock();
  std::vector<std::pair<uint32_t, bool>> frames;
  // Far more than the socket buffers of both sides hold (at most 4 MiB to send by default).
  for (uint32_t i = 0; i < 120; ++i) frames.push_back({i + 1, i % 10 == 0});
  const std::string path = WriteRecord("01CH20240102000000.avi", frames, 60'000, "2024-01-02 00:00:00");
  const std::string small = WriteRecord("01CH20240102010000.avi", {{1, true}}, 10, "2024-01-02 01:00:00");
  auto until = [](auto cond) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond() && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
    return cond();
  };
  for (const std::string &file : {path, small}) {
    SCOPED_TRACE(file);
    plat::Socket s = plat::Socket::Tcp();
    const int rcv = 4096;
    ::setsockopt(s.Fd(), SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
    ASSERT_TRUE(s.Connect("127.0.0.1", server_->Port()));
    const auto request = wire::EncodeJprdRequest({0, wire::kJprdPlay, 0, file, ""});
    ASSERT_TRUE(s.SendAll(request.data(), request.size()));
    // The reply shows the request arrived: the kernel may hand it over late on a loaded machine.
    EXPECT_EQ(wire::kJprdStatusOpened, Reply(s).status);
    // The connection waits in 1.5 s steps on the clock (the accept thread beside it). A wait
    // whose time passed counts until its thread runs again, so only fresh waits are awaited.
    ASSERT_TRUE(clock->AwaitWaiters(2, std::chrono::seconds(20)));
    const auto settled = [&] {
      return server_->ActiveClients() == 0 || clock->AwaitWaiters(2, std::chrono::milliseconds(0));
    };
    uint64_t advanced = 0;
    while (server_->ActiveClients() != 0 && advanced < 2 * kProgressLimitMs) {
      clock->Advance(1500);
      advanced += 1500;
      ASSERT_TRUE(until(settled));
    }
    EXPECT_EQ(0, server_->ActiveClients());
    if (file == small) {
      // Everything went out before the first wait: it ends on the minute.
      EXPECT_EQ(kProgressLimitMs, advanced);
    } else {
      // The kernel may still take a few bytes after the first wait (moving the last progress
      // on), but the play never ends before a minute has passed.
      EXPECT_GE(advanced, kProgressLimitMs);
    }
  }
  server_->Stop();  // while its clock stands
}

// A viewer that keeps reading is no reason to go on: a download whose place a newcomer took while
// its viewer paused ends at its next piece once the viewer reads again, rather than at the end of
// its file, and so does every one at Stop. A download being read is never given away.
TEST_F(PlaybackServerTest, DownloadsEndAtOnceWhenTheirPlaceIsTakenOrTheServerStopsAndWorkingOnesAreKept) {
  plat::ScopedManualClock clock;
  const StopFirst stopFirst = RestartOnTheClock(2);
  // A sparse 3 GiB record: far more than is read while the test runs.
  const uint64_t length = 3ull << 30;
  const std::string path = records_ + "/Video/CH01/20240102/01CH20240102100000.avi";
  std::ofstream(path).close();
  ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(length)));
  {
    plat::CsLock hold(StationDbLock());
    ASSERT_TRUE(db_.ExecDml("insert into REC_TABLE (REC_NAME,CH_NUM,REC_PATH,REC_TIME) values ('big',0,?,"
                            "'2024-01-02 10:00:00')",
                            {path}));
  }
  struct Reader {
    plat::Socket socket = plat::Socket::Tcp();
    std::atomic<uint64_t> got{0};
    std::atomic<bool> paused{false};
    std::atomic<bool> ended{false};
    std::thread thread;
  };
  Reader readers[2];
  const auto request = wire::EncodeJprdRequest({0, wire::kJprdDownload, 0, path, ""});
  for (Reader &r : readers) {
    ASSERT_TRUE(r.socket.Bind("127.0.0.2", 0));
    ASSERT_TRUE(r.socket.Connect("127.0.0.1", server_->Port()));
    ASSERT_TRUE(r.socket.SendAll(request.data(), request.size()));
    r.thread = std::thread([&r] {
      uint8_t buffer[65536];
      long n = 1;
      while (n > 0) {
        if (r.paused) {
          std::this_thread::yield();
          continue;
        }
        if ((n = r.socket.Receive(buffer, sizeof buffer)) > 0) r.got += static_cast<uint64_t>(n);
      }
      r.ended = true;
    });
  }
  auto until = [](auto done) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
    return done();
  };
  ASSERT_TRUE(until([&] { return readers[0].got > (1u << 20) && readers[1].got > (1u << 20); }));
  const auto search = wire::EncodeJprdRequest({0, wire::kJprdSearch, 0, "20240102000000", "20240103000000"});
  auto newcomer = [&] {
    plat::Socket socket = plat::Socket::Tcp();
    EXPECT_TRUE(socket.Bind("127.0.0.3", 0));
    EXPECT_TRUE(socket.Connect("127.0.0.1", server_->Port()));
    EXPECT_TRUE(socket.SendAll(search.data(), search.size()));
    return Reply(socket).status;
  };
  // Both downloads move bytes: the newcomer is refused as a connection without a whole request.
  EXPECT_EQ(wire::kJprdStatusNone, newcomer());
  EXPECT_FALSE(readers[0].ended || readers[1].ended);

  // Both viewers pause; once the downloads have waited for room for kIdlePlaceMs on the clock
  // (each waits in steps beside the accept thread's wait), a newcomer takes the place of one. The
  // kernel may still take a few bytes after the first wait, moving the last progress on.
  for (Reader &r : readers) r.paused = true;
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  uint32_t status = wire::kJprdStatusNone;
  while (status != wire::kJprdStatusFound && std::chrono::steady_clock::now() < guard) {
    ASSERT_TRUE(clock->AwaitWaiters(3, std::chrono::seconds(20)));
    clock->Advance(kIdlePlaceMs);
    status = newcomer();
  }
  EXPECT_EQ(wire::kJprdStatusFound, status);
  for (Reader &r : readers) r.paused = false;
  ASSERT_TRUE(until([&] { return readers[0].ended || readers[1].ended; }));
  Reader &kept = readers[0].ended ? readers[1] : readers[0];
  const uint64_t keptGot = kept.got;
  ASSERT_TRUE(until([&] { return kept.got > keptGot + (1u << 20); }));
  EXPECT_FALSE(kept.ended);
  server_->Stop();
  for (Reader &r : readers) {
    r.thread.join();
    EXPECT_LT(r.got + 16, length);  // the reply's 16 bytes and part of the file
  }
}

TEST_F(PlaybackServerTest, DownloadSendsTheFileByteExactAndAFileBeingRecordedAsFarAsWritten) {
  for (bool close : {true, false}) {
    const std::string path = WriteRecord(close ? "01CH20240102100000.avi" : "01CH20240102110000.avi",
                                         {{1, true}, {2, false}, {3, false}}, 1500, "2024-01-02 10:00:00", close);
    const std::vector<uint8_t> expected = ReadAll(path);
    plat::Socket s = Send({0, wire::kJprdDownload, 0, path, ""});
    const wire::JprdReply reply = Reply(s);
    EXPECT_EQ(3u, reply.status);
    ASSERT_EQ(expected.size(), reply.first);
    std::vector<uint8_t> got(expected.size());
    ASSERT_TRUE(ReadExactly(s, got.data(), got.size()));
    EXPECT_EQ(expected, got);
  }
}

TEST_F(PlaybackServerTest, PathsOutsideTheRecordTableOrFoldersAreRefused) {
  const std::string good = WriteRecord("01CH20240102100000.avi", {{1, true}}, 10);
  // A listed row that points through a link out of the record folder, one with "..", the database.
  ASSERT_EQ(0, ::symlink((folder_.Path() + "/sysCap.db").c_str(), (records_ + "/Video/link.avi").c_str()));
  const std::string outside = folder_.Path() + "/outside.avi";
  std::ofstream(outside) << "secret";
  ASSERT_EQ(0, ::symlink(outside.c_str(), (records_ + "/Video/out.avi").c_str()));
  const std::string dotdot = records_ + "/Video/../../outside.avi";
  for (const std::string &p : {records_ + "/Video/link.avi", records_ + "/Video/out.avi", dotdot,
                               folder_.Path() + "/sysCap.db", outside}) {
    plat::CsLock hold(StationDbLock());
    ASSERT_TRUE(db_.ExecDml("insert into REC_TABLE (REC_NAME,CH_NUM,REC_PATH,REC_TIME) values ('x',0,?,'2024-01-02 10:00:00')", {p}));
  }
  const std::string refused[] = {records_ + "/Video/link.avi", records_ + "/Video/out.avi", dotdot,
                                 folder_.Path() + "/sysCap.db", outside, "../sysCap.db", "/etc/passwd",
                                 records_ + "/Video/CH01/20240102/missing.avi", ""};
  for (uint32_t command : {wire::kJprdDownload, wire::kJprdPlay})
    for (const std::string &p : refused) {
      plat::Socket s = Send({0, command, 0, p, ""});
      EXPECT_EQ(4u, Reply(s).status) << p;
      EXPECT_TRUE(Closed(s)) << p;
    }
  plat::Socket s = Send({0, wire::kJprdDownload, 0, good, ""});
  EXPECT_EQ(3u, Reply(s).status);
  // Other commands and a request cut short get status 6.
  plat::Socket other = Send({0, 9, 0, good, ""});
  EXPECT_EQ(6u, Reply(other).status);
  plat::Socket cut = plat::Socket::Tcp();
  ASSERT_TRUE(cut.Connect("127.0.0.1", server_->Port()));
  const auto bytes = wire::EncodeJprdRequest({0, wire::kJprdDownload, 0, good, ""});
  ASSERT_TRUE(cut.SendAll(bytes.data(), 300));
  EXPECT_EQ(6u, Reply(cut).status);
}

TEST_F(PlaybackServerTest, PlayStartsAtTheKeyFrameAtOrBeforeTheRequestedOneAndRebuildsAudio) {
  std::vector<std::pair<uint32_t, bool>> frames;
  for (uint32_t i = 0; i < 12; ++i) frames.push_back({i + 1, i == 0 || i == 8});
  // Sequence numbers 9, 10, 12, 15 for frames 8 to 11: the audio blocks of the gaps are rebuilt
  // after the later frame and numbered from it.
  frames[10].first = 12;
  frames[11].first = 15;
  const std::string path = WriteRecord("01CH20240102100000.avi", frames, 3000);
  {
    plat::Socket s = Send({0, wire::kJprdPlay, 0, path, ""});
    const wire::JprdReply r = Reply(s);
    EXPECT_EQ((wire::JprdReply{3, 12, 0}.first), r.first);
    EXPECT_EQ(3u, r.status);
    EXPECT_EQ(0u, r.second);
    const auto first = Frame(s);
    ASSERT_EQ(3028u, first.size());
    EXPECT_EQ(1u, plat::GetLe32(first.data() + 12));
  }
  plat::Socket s = Send({0, wire::kJprdPlay, 10, path, ""});
  const wire::JprdReply r = Reply(s);
  EXPECT_EQ(3u, r.status);
  EXPECT_EQ(8u, r.first);
  EXPECT_EQ(12u, r.second);
  std::vector<std::vector<uint8_t>> got;
  for (int i = 0; i < 6; ++i) got.push_back(Frame(s));
  const uint32_t seq[] = {9, 10, 12, 13, 15, 16};
  const uint8_t type[] = {1, 3, 3, 4, 3, 4};
  for (int i = 0; i < 6; ++i) {
    ASSERT_GE(got[i].size(), 28u) << i;
    EXPECT_EQ(seq[i], plat::GetLe32(got[i].data() + 12)) << i;
    EXPECT_EQ(type[i], got[i][9]) << i;
  }
  EXPECT_EQ(388u, got[3].size());
  EXPECT_EQ(49u, plat::GetLe16(got[3].data() + 24));
  EXPECT_EQ(static_cast<uint8_t>(49 + 388), got[3][8]);
  EXPECT_EQ(11, got[3][28]);  // the audio stream is read from its start
  // A stop request from the viewer ends the play.
  std::vector<uint8_t> stop(336, 0);
  std::memcpy(stop.data(), "JPNM", 4);
  ASSERT_TRUE(s.SendAll(stop.data(), stop.size()));
  std::vector<uint8_t> rest;
  uint8_t buf[4096];
  long n;
  while ((n = s.Receive(buf, sizeof buf)) > 0) rest.insert(rest.end(), buf, buf + n);
  EXPECT_EQ(0, n);
}

// Plays opened at once take turns to open their file (two at a time); each is still answered in
// full: the reply with the frame count, then its frames.
TEST_F(PlaybackServerTest, PlaysOpenedAtOnceAreEachAnsweredInFull) {
  std::vector<std::pair<uint32_t, bool>> frames;
  for (uint32_t i = 0; i < 40; ++i) frames.push_back({i + 1, i % 10 == 0});
  const std::string path = WriteRecord("01CH20240102000000.avi", frames, 3000, "2024-01-02 00:00:00");
  const auto request = wire::EncodeJprdRequest({0, wire::kJprdPlay, 0, path, ""});
  std::vector<plat::Socket> plays;
  for (int i = 0; i < 64; ++i) {
    plays.push_back(SendFrom("127.0.0." + std::to_string(2 + i / 32), request, [](plat::Socket &s) {
      const timeval bound{20, 0};  // a generous real-time bound: a lost turn fails, never hangs
      ::setsockopt(s.Fd(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    }));
  }
  for (size_t i = 0; i < plays.size(); ++i) {
    const wire::JprdReply r = Reply(plays[i]);
    EXPECT_EQ(wire::kJprdStatusOpened, r.status) << i;
    EXPECT_EQ(40u, r.first) << i;
    const auto first = Frame(plays[i]);
    ASSERT_EQ(3028u, first.size()) << i;
    EXPECT_EQ(1u, plat::GetLe32(first.data() + 12)) << i;
  }
}

// A play's frame buffer grows with the frames it reads, never beyond the capacity given (a longer
// frame is cut there): a play of small frames holds a few KB, not the whole capacity from the
// start (288 plays opened at once used to take 2 MB each).
TEST_F(PlaybackServerTest, TheFrameBufferGrowsWithTheFramesUpToItsCapacity) {
  std::vector<std::pair<uint32_t, bool>> frames{{1, true}, {2, false}, {4, false}};
  const std::string small = WriteRecord("01CH20240102000000.avi", frames, 100, "2024-01-02 00:00:00");
  const std::string large = WriteRecord("01CH20240102010000.avi", frames, 6000, "2024-01-02 01:00:00");
  struct Case {
    std::string path;
    size_t capacity;
    std::vector<size_t> lengths;  // three frames, then the audio block of sequence number 3
  } cases[] = {{small, 2 * 1024 * 1024, {128, 128, 128, 388}},
               {large, 2 * 1024 * 1024, {6028, 6028, 6028, 388}},
               {large, 1000, {1000, 1000, 1000, 388}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path + " in " + std::to_string(c.capacity));
    AviRecordReader reader;
    ASSERT_TRUE(reader.OpenReader(c.path));
    std::vector<uint8_t> buffer;
    size_t length = 0;
    for (size_t expected : c.lengths) {
      ASSERT_TRUE(reader.ReadNextPacket(length, buffer, c.capacity));
      EXPECT_EQ(expected, length);
      EXPECT_GE(buffer.size(), length);
    }
    EXPECT_FALSE(reader.ReadNextPacket(length, buffer, c.capacity));
    const size_t largest = *std::max_element(c.lengths.begin(), c.lengths.end());
    EXPECT_LE(buffer.capacity(), std::min(c.capacity, 2 * largest));
  }
}

// At most its slots enter at once; a waiter enters when one leaves, and one whose connection is
// stopped gives up its wait without a slot.
TEST(StartGateTest, AtMostItsSlotsEnterAndAStoppedWaiterLeavesWithoutOne) {
  StartGate gate(2);
  std::atomic<bool> running{false}, stopped{false};
  ASSERT_TRUE(gate.Enter(running));
  ASSERT_TRUE(gate.Enter(running));
  auto until = [](auto done) {  // waits for another thread's step, bounded by 20 s of real time
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
    return done();
  };
  std::atomic<int> third{-1}, fourth{-1};
  std::thread a([&] { third = gate.Enter(running) ? 1 : 0; });
  std::thread b([&] { fourth = gate.Enter(stopped) ? 1 : 0; });
  ASSERT_TRUE(until([&] { return gate.Waiting() == 2; }));
  EXPECT_EQ(2, gate.Running());
  stopped = true;
  gate.Wake();
  ASSERT_TRUE(until([&] { return fourth != -1; }));
  EXPECT_EQ(0, fourth.load()) << "a stopped waiter takes no slot";
  EXPECT_EQ(-1, third.load()) << "the other still waits: both slots are taken";
  gate.Leave();
  ASSERT_TRUE(until([&] { return third != -1; }));
  EXPECT_EQ(1, third.load());
  EXPECT_EQ(2, gate.Running());
  EXPECT_EQ(0, gate.Waiting());
  a.join();
  b.join();
}

// A port still taken when the server starts (or lost later) is tried again until it is free: the
// server then serves, where it used to give up for good.
TEST_F(PlaybackServerTest, APortInUseIsTriedAgainUntilItIsFree) {
  server_->Stop();  // only the server under test waits on the clock
  plat::ScopedManualClock clock;
  plat::Socket blocker = plat::Socket::Tcp();
  ASSERT_TRUE(blocker.Bind("127.0.0.1", 0));
  ASSERT_TRUE(blocker.Listen(1));
  const uint16_t port = blocker.LocalPort();
  PlaybackServerOptions options;
  options.port = port;
  options.bindAddress = "127.0.0.1";
  options.recordFolders = [this] { return std::vector<std::string>{records_}; };
  PlaybackServer server(db_, options);
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(server.Port(), 0);
  // The accept thread waits for its retry on the process clock (polled, bounded by 20 s).
  auto until = [](auto done) {
    for (int i = 0; i < 20000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  ASSERT_TRUE(until([&] { return clock->WaitingThreads() == 1; }));
  clock->Advance(kPlaybackListenerRetryMs);  // still taken: it waits again
  ASSERT_TRUE(clock->AwaitWaiters(1, std::chrono::seconds(20)));
  EXPECT_EQ(server.Port(), 0);
  blocker.Close();
  clock->Advance(kPlaybackListenerRetryMs);
  ASSERT_TRUE(until([&] { return server.Port() != 0; }));
  ASSERT_EQ(server.Port(), port);
  WriteRecord("a.avi", {{1, true}}, 100);
  plat::Socket s = plat::Socket::Tcp();
  ASSERT_TRUE(s.Connect("127.0.0.1", port));
  const auto bytes = wire::EncodeJprdRequest({0, wire::kJprdSearch, 0, "20240102000000", "20240102235959"});
  ASSERT_TRUE(s.SendAll(bytes.data(), bytes.size()));
  EXPECT_EQ(Reply(s).status, wire::kJprdStatusFound);
  server.Stop();
}

TEST(PlaybackRequestTest, ParserKeepsATailUntilAWholeRequestArrives) {
  PlaybackRequest request;
  const auto bytes = wire::EncodeJprdRequest({2, wire::kJprdPlay, 10, "/r/a.avi", ""});
  std::vector<uint8_t> junk(2000, 'J');
  EXPECT_EQ(kPlaybackNoRequest, ParsePlaybackRequest(request, junk.data(), junk.size()));
  EXPECT_EQ(335u, request.buffer.size());
  EXPECT_EQ(kPlaybackNoRequest, ParsePlaybackRequest(request, bytes.data(), 100));
  EXPECT_EQ(kPlaybackPlayFrom, ParsePlaybackRequest(request, bytes.data() + 100, 236));
  EXPECT_EQ("/r/a.avi", request.path);
  EXPECT_EQ(10u, request.startFrame);
  EXPECT_TRUE(request.buffer.empty());
}

}  // namespace
}  // namespace station::net
