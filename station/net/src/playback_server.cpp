#include "station/net/playback_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "chunk_sender.h"
#include "connection_cap.h"
#include "start_gate.h"
#include "platform/byte_order.h"
#include "station/core/station_helpers.h"
#include "station/net/avi_record_reader.h"
#include "station/net/live_server.h"
#include "wire/stream_chunk.h"

namespace station::net {
namespace {

constexpr uint32_t kRequestWaitMs = 5000;
constexpr size_t kReceiveSize = 1024;
constexpr size_t kFrameBufferSize = 2 * 1024 * 1024;
constexpr size_t kPieceSize = wire::kStationChunkPayload;
// The bytes of a play that may wait in the kernel not yet sent. Without a limit the kernel's
// send buffer grew to 4 MB for a viewer that reads nothing, and 288 plays opened at once copied
// 1.5 MB each into it before any of them waited. Bytes on their way (sent, not yet acknowledged)
// do not count, so a distant viewer's throughput is not limited.
constexpr int kPlayUnsentLimit = 128 * 1024;

std::atomic<int> g_runningPlaybackServers{0};

std::string BaseName(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsStationFile(const std::string &path) {
  const std::string name = BaseName(path);
  return name == kStationDbFileName || name == "config.dat";
}

// "2024-01-02 08:30:00" -> "20240102083000".
std::string DigitsOf(const std::string &dbTime) {
  std::string digits;
  for (char c : dbTime)
    if (c >= '0' && c <= '9' && digits.size() < 14) digits += c;
  return digits;
}

}  // namespace

int ParsePlaybackRequest(PlaybackRequest &request, const uint8_t *bytes, size_t count) {
  if (bytes && count > 0) request.buffer.insert(request.buffer.end(), bytes, bytes + count);
  const size_t at = wire::FindJprdRequest(request.buffer.data(), request.buffer.size());
  wire::JprdRequest decoded;
  if (at >= request.buffer.size() ||
      !wire::DecodeJprdRequest(request.buffer.data() + at, request.buffer.size() - at, &decoded)) {
    const size_t keep = std::min(request.buffer.size(), wire::kJprdRequestSize - 1);
    request.buffer.erase(request.buffer.begin(), request.buffer.end() - static_cast<long>(keep));
    return kPlaybackNoRequest;
  }
  request.buffer.clear();
  switch (decoded.command) {
    case wire::kJprdDownload:
      request.path = decoded.text;
      return kPlaybackDownload;
    case wire::kJprdSearch: {
      request.channel = decoded.channel;
      auto start = wire::ParseJprdTime(decoded.text);
      auto end = wire::ParseJprdTime(decoded.endText);
      request.from.clear();
      request.to.clear();
      if (start && end) {
        start->hour = start->minute = start->second = 0;  // the search covers the start's whole day
        request.from = FormatDbTime(*start);
        request.to = FormatDbTime(*end);
        if (request.from > request.to) std::swap(request.from, request.to);
      }
      return kPlaybackSearch;
    }
    case wire::kJprdPlay:
      request.path = decoded.text;
      request.startFrame = decoded.startFrame;
      return decoded.startFrame != 0 ? kPlaybackPlayFrom : kPlaybackPlayFromStart;
    default:
      return kPlaybackOther;
  }
}

std::vector<wire::JprdRecordEntry> SearchRecordTable(StationDb &db, const std::string &from, const std::string &to,
                                                     uint32_t channel) {
  std::vector<wire::JprdRecordEntry> found;
  if (from.empty() || to.empty() || channel > INT_MAX) return found;
  plat::CsLock hold(StationDbLock());
  if (db.ExecQuery("SELECT * FROM REC_TABLE where CH_NUM=? and REC_TIME>=? and REC_TIME< ?",
                   {static_cast<int>(channel), from, to})) {
    while (!db.Eof()) {
      found.push_back({channel, db.GetFieldText("REC_PATH"), DigitsOf(db.GetFieldText("REC_TIME"))});
      if (!db.NextRow()) break;
    }
  }
  db.FinalizeQuery();
  return found;
}

std::string ServablePath(StationDb &db, const std::vector<std::string> &recordFolders, const std::string &path) {
  if (path.empty() || path.find("..") != std::string::npos || IsStationFile(path)) return {};
  {
    plat::CsLock hold(StationDbLock());
    const bool listed = db.ExecQuery("SELECT REC_PATH FROM REC_TABLE where REC_PATH=?", {path}) && !db.Eof();
    db.FinalizeQuery();
    if (!listed) return {};
  }
  char *resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  const std::string real(resolved);
  std::free(resolved);
  struct stat st {};
  if (IsStationFile(real) || ::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  for (const std::string &folder : recordFolders) {
    char *base = ::realpath(folder.c_str(), nullptr);
    if (!base) continue;
    std::string prefix(base);
    std::free(base);
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    if (real.compare(0, prefix.size(), prefix) == 0) return real;
  }
  return {};
}

class PlaybackServer::Client {
 public:
  Client(PlaybackServer &server, uint32_t number, std::string address)
      : server_(server), number_(number), address_(std::move(address)) {}

  uint32_t Number() const { return number_.load(); }
  const std::string &Address() const { return address_; }
  ConnectionProgress &Progress() { return progress_; }
  // Ends the connection's work at its next piece: a wait for the socket does not see the stop
  // event while the socket is ready, so a viewer that keeps reading would otherwise be served to
  // the end of its file.
  void RequestStop() {
    stopRequest_ = true;
    stopEvent_.Set();
    server_.openingPlays_->Wake();
  }
  void Join() { thread_.Join(); }

  bool EstablishConnect(plat::Socket socket, const std::string &peer, uint16_t peerPort) {
    socket_ = std::move(socket);
    LogDebug("[Huifang] New connection ( %s:%d:%u ) come in\n", peer.c_str(), peerPort, number_.load());
    if (thread_.Start("playback client", [this] { Serve(); })) return true;
    number_ = 0;
    return false;
  }

 private:
  void Serve() {
    // The request must have come within kProgressLimitMs, whatever wakes the wait meanwhile.
    const uint64_t requestDeadline = plat::CurrentClock().NowMs() + kProgressLimitMs;
    int ready = plat::WaitSocket(socket_.Fd(), plat::kSocketReadable, kFirstRequestWaitMs, &stopEvent_);
    if (ready > 0 && socket_.SetKeepAlive(kKeepAliveTimeMs, kKeepAliveIntervalMs) && socket_.SetNonBlocking(true)) {
      while (true) {
        ready = plat::WaitSocket(socket_.Fd(), plat::kSocketReadable, kRequestWaitMs, &stopEvent_);
        if (ready == plat::kSocketTimeout) {
          if (plat::CurrentClock().NowMs() >= requestDeadline) break;
          continue;
        }
        if (ready <= 0) break;
        uint8_t bytes[kReceiveSize];
        const long got = socket_.Receive(bytes, sizeof bytes);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (got <= 0) break;
        progress_.Touch();
        Answer(ParsePlaybackRequest(request_, bytes, static_cast<size_t>(got)));
        break;
      }
    }
    socket_.Close();
    LogDebug("[HuiFang]Client.%u thread end. result : %s ThreadProc_SockClient end\n", number_.load(), "FAILED");
    number_ = 0;
  }

  // Sends all bytes, waiting for room; false when the peer is gone, the wait fails, the
  // connection is being stopped or the peer took no byte for kProgressLimitMs.
  bool SendAll(const uint8_t *data, size_t size) {
    while (size > 0) {
      if (stopRequest_) return false;
      const long sent = socket_.Send(data, size);
      if (sent > 0) {
        data += sent;
        size -= static_cast<size_t>(sent);
        progress_.Touch();
        continue;
      }
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      const int ready = plat::WaitSocket(socket_.Fd(), plat::kSocketWritable, kPieceWaitMs, &stopEvent_);
      if (ready <= 0 && ready != plat::kSocketTimeout) return false;
      if (ready == plat::kSocketTimeout && progress_.Stalled()) return false;
    }
    return true;
  }

  bool Reply(uint32_t status, uint32_t first = 0, uint32_t second = 0) {
    // A search that found records, a download or a play going out: the connection serves its peer.
    if (status == wire::kJprdStatusFound || status == wire::kJprdStatusOpened) progress_.MarkProven();
    const wire::JprdReplyBytes reply = wire::EncodeJprdReply({status, first, second});
    return SendAll(reply.data(), reply.size());
  }

  std::string Servable() {
    return ServablePath(server_.db_, server_.options_.recordFolders ? server_.options_.recordFolders()
                                                                     : std::vector<std::string>{},
                        request_.path);
  }

  void Answer(int kind) {
    switch (kind) {
      case kPlaybackSearch: {
        const auto found = SearchRecordTable(server_.db_, request_.from, request_.to, request_.channel);
        if (!Reply(found.empty() ? wire::kJprdStatusNone : wire::kJprdStatusFound)) return;
        for (const auto &entry : found) {
          const wire::JprdEntryBytes bytes = wire::EncodeJprdRecordEntry(entry);
          if (!SendAll(bytes.data(), bytes.size())) return;
        }
        return;
      }
      case kPlaybackDownload:
        SendRecordFile(Servable());
        return;
      case kPlaybackPlayFromStart:
      case kPlaybackPlayFrom:
        PlayRecordFile(kind == kPlaybackPlayFrom);
        return;
      default:
        Reply(wire::kJprdStatusNone);
    }
  }

  // 1 when the whole file was sent.
  int SendRecordFile(const std::string &path) {
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      if (fd >= 0) ::close(fd);
      Reply(wire::kJprdStatusNotOpened);
      return 0;
    }
    // A file being recorded goes out as far as it is written now.
    const uint64_t length = std::min<uint64_t>(static_cast<uint64_t>(st.st_size), UINT32_MAX);
    int result = Reply(wire::kJprdStatusOpened, static_cast<uint32_t>(length)) ? 1 : 0;
    uint8_t piece[kPieceSize];
    for (uint64_t sent = 0; result == 1 && sent < length;) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(length - sent, kPieceSize));
      if (::pread(fd, piece, take, static_cast<off_t>(sent)) != static_cast<ssize_t>(take) || !SendAll(piece, take))
        result = 0;
      sent += take;
    }
    ::close(fd);
    return result;
  }

  // Finds and opens the record a play asks for, and the key frame it starts from, while holding
  // one of the server's opening turns. False when it is not to be played or the connection is
  // stopped while it waits for its turn.
  bool OpenPlay(AviRecordReader &reader, bool fromFrame, uint32_t &first) {
    StartGate &gate = *server_.openingPlays_;
    if (!gate.Enter(stopRequest_)) return false;
    const std::string path = Servable();
    const bool opened = !path.empty() && reader.OpenReader(path);
    if (opened && fromFrame) first = reader.SeekKeyFrame(request_.startFrame);
    gate.Leave();
    return opened;
  }

  // 1 when the peer stopped the play.
  int PlayRecordFile(bool fromFrame) {
    AviRecordReader reader;
    uint32_t first = 0;
    if (!OpenPlay(reader, fromFrame, first)) {
      Reply(wire::kJprdStatusNotOpened);  // sends nothing once stopped
      return 0;
    }
    ::setsockopt(socket_.Fd(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kPlayUnsentLimit, sizeof kPlayUnsentLimit);
    const bool replied = fromFrame ? Reply(wire::kJprdStatusOpened, first, reader.VideoFrames())
                                   : Reply(wire::kJprdStatusOpened, reader.VideoFrames(), 0);
    if (!replied) return 0;
    reader.SetNextVideoIndex(first);

    // Grows with the frames read, up to kFrameBufferSize: allocating (and zeroing) the whole
    // 2 MB at every start made a burst of plays stall the station.
    std::vector<uint8_t> frame;
    uint8_t chunk[wire::kStationChunkSize];
    size_t frameLength = 0, offset = 0;
    bool atEnd = false;
    while (!stopRequest_) {
      while (!atEnd && offset >= frameLength) {
        offset = 0;
        if (!reader.ReadNextPacket(frameLength, frame, kFrameBufferSize)) atEnd = true;
      }
      const int want = atEnd ? plat::kSocketReadable : plat::kSocketReadable | plat::kSocketWritable;
      const int ready = plat::WaitSocket(socket_.Fd(), want, kPieceWaitMs, &stopEvent_);
      if (ready == plat::kSocketTimeout) {
        // A viewer that takes no frame (or, after the last one, says nothing) lets the play go.
        if (progress_.Stalled()) return 0;
        continue;
      }
      if (ready <= 0) return 0;
      if (ready & plat::kSocketReadable) {
        uint8_t bytes[kReceiveSize];
        const long got = socket_.Receive(bytes, sizeof bytes);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return 0;
        if (got > 0) progress_.Touch();
        if (got == static_cast<long>(wire::kJprdRequestSize) && std::memcmp(bytes, "JPNM", 4) == 0) {
          const uint32_t code = plat::GetLe32(bytes + 8);
          if (code != 8 && code != 10) return 1;
        }
      }
      if ((ready & plat::kSocketWritable) && !atEnd) {
        bool last = false;
        const size_t size = wire::BuildStreamChunk(frame.data(), frameLength, offset, chunk, &last);
        if (!SendAll(chunk, size)) return 0;
        offset += size - wire::kStreamChunkHeaderSize;
      }
    }
    return 0;
  }

  PlaybackServer &server_;
  std::atomic<uint32_t> number_;
  const std::string address_;
  ConnectionProgress progress_;
  plat::Socket socket_;
  std::atomic<bool> stopRequest_{false};
  plat::Event stopEvent_{true};
  plat::Thread thread_;
  PlaybackRequest request_;
};

PlaybackServer::PlaybackServer(StationDb &db, PlaybackServerOptions options)
    : db_(db), options_(std::move(options)), openingPlays_(std::make_unique<StartGate>(kMaxOpeningPlays)) {}

PlaybackServer::~PlaybackServer() { Stop(); }

bool PlaybackServer::SetUpListener() {
  listener_ = plat::Socket::Tcp();
  if (listener_.Valid() && listener_.SetReuseAddress(true) && listener_.Bind(options_.bindAddress, options_.port) &&
      listener_.Listen(kListenBacklog)) {
    boundPort_ = listener_.LocalPort();
    return true;
  }
  listener_.Close();
  boundPort_ = 0;
  return false;
}

bool PlaybackServer::Start() {
  if (acceptThread_.Joinable()) return false;
  stopRequest_ = false;
  stopEvent_.Reset();
  // A port still in use (a station restarted at once) or a failing bind does not end the server:
  // the accept thread sets the listener up again until it can.
  if (!SetUpListener()) LogDebug("[Huifang] port %u not ready: retried\n", static_cast<unsigned>(options_.port));
  const int servers = ++g_runningPlaybackServers;
  LogDebug("[Huifang][%d]TCP server start ( port : %u ). Waiting for client login ...\n", servers,
           static_cast<unsigned>(options_.port));
  if (!acceptThread_.Start("playback accept", [this] { AcceptLoop(); })) {
    listener_.Close();
    boundPort_ = 0;
    --g_runningPlaybackServers;
    return false;
  }
  return true;
}

void PlaybackServer::AcceptLoop() {
  while (!stopRequest_) {
    if (!listener_.IsListening()) {
      listener_.Close();
      boundPort_ = 0;
      if (stopEvent_.Wait(kPlaybackListenerRetryMs) || stopRequest_) break;
      SetUpListener();
      continue;
    }
    const int ready = plat::WaitSocket(listener_.Fd(), plat::kSocketReadable, kAcceptWaitMs, &stopEvent_);
    if (ready == plat::kSocketWoken) break;
    if (ready == plat::kSocketTimeout) continue;
    if (ready < 0) {
      // A failed wait closes the listener; the loop sets it up again.
      const int error = errno;
      LogDebug("Select fail  \n");
      LogSocketError(error);
      listener_.Close();
      continue;
    }
    std::string peer;
    uint16_t peerPort = 0;
    plat::Socket socket = listener_.Accept(&peer, &peerPort);
    if (!socket.Valid()) {
      const int error = errno;
      LogDebug("accept fail  \n");
      LogSocketError(error);
      continue;
    }
    PurgeEndedPlaybackClients();
    CreatePlaybackClient(std::move(socket), peer, peerPort);
  }
  listener_.Close();
  boundPort_ = 0;
  LogDebug("[HuiFang]ThreadProc_TCPServer end\n");
  --g_runningPlaybackServers;
}

void PlaybackServer::CreatePlaybackClient(plat::Socket socket, const std::string &peer, uint16_t peerPort) {
  std::shared_ptr<Client> client;
  {
    std::lock_guard<std::mutex> lock(clientsLock_);
    const Admission admitted =
        AdmitConnection("[Huifang]", clients_, options_.maxClients, options_.maxPerAddress, peer, peerPort);
    if (!admitted) {
      // The answer to a connection that brought no whole request.
      const wire::JprdReplyBytes refusal = wire::EncodeJprdReply({wire::kJprdStatusNone, 0, 0});
      RefuseConnection(socket, refusal.data(), refusal.size());
      return;
    }
    client = std::make_shared<Client>(*this, nextClientNumber_++, peer);
    admitted.Settle(client->Progress());
    clients_.push_back(client);
  }
  if (!client->EstablishConnect(std::move(socket), peer, peerPort)) {
    LogDebug("[Huifang]pSockClient->EstablishConnect Create fail \n");
    PurgeEndedPlaybackClients();
  }
}

void PlaybackServer::PurgeEndedPlaybackClients() {
  std::vector<std::shared_ptr<Client>> ended;
  {
    std::lock_guard<std::mutex> lock(clientsLock_);
    auto keep = std::stable_partition(clients_.begin(), clients_.end(), [](const auto &c) { return c->Number() != 0; });
    ended.assign(std::make_move_iterator(keep), std::make_move_iterator(clients_.end()));
    clients_.erase(keep, clients_.end());
  }
  for (auto &client : ended) client->Join();
}

void PlaybackServer::Stop() {
  if (acceptThread_.Joinable()) {
    stopRequest_ = true;
    stopEvent_.Set();
    acceptThread_.Join();
  }
  std::vector<std::shared_ptr<Client>> live;
  {
    std::lock_guard<std::mutex> lock(clientsLock_);
    for (auto &client : clients_) {
      client->RequestStop();
      live.push_back(client);
    }
  }
  for (auto &client : live) client->Join();
  PurgeEndedPlaybackClients();
}

int PlaybackServer::ActiveClients() {
  std::lock_guard<std::mutex> lock(clientsLock_);
  return static_cast<int>(
      std::count_if(clients_.begin(), clients_.end(), [](const auto &c) { return c->Number() != 0; }));
}

}  // namespace station::net
