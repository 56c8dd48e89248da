// The playback server: a remote viewer searches the record table, downloads a record file or
// plays one as a frame stream (the JprdRequest protocol, wire/jprd_packet.h). One request per
// connection.
//
// Only files listed in the record table (matched exactly, through a bound parameter) are served,
// and only when their real path (links resolved) lies inside one of the record folders and is
// not a file of the station's own ("sysCap.db", "config.dat"). A file still being recorded is
// served up to what is written when the request arrives.
//
// Threads and ownership:
//  - Start/Stop on the station's control thread.
//  - One accept thread ("playback accept"); one thread per connection ("playback client"), which
//    owns its socket, reader and buffers.
//  - At most kMaxOpeningPlays plays look up and open their record file (reading its whole index)
//    at once; the others wait their turn asleep, and a stop wakes them.
//  - The search holds StationDbLock for the whole query.
//  - Stop ends the accept loop, signals every connection and joins every thread. A connection's
//    waits wake on its stop event, so a download or play in progress ends at once too.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "platform/sync.h"
#include "station/core/station_db.h"
#include "wire/jprd_packet.h"

namespace station::net {

class StartGate;

// The pause before the accept thread tries a listener again that could not be set up.
inline constexpr uint32_t kPlaybackListenerRetryMs = 1000;
// How many plays open their record file at once (see StartGate).
inline constexpr int kMaxOpeningPlays = 2;

struct PlaybackServerOptions {
  uint16_t port = 9602;     // 0: the system chooses (tests)
  std::string bindAddress;  // dotted IPv4; empty: every local address
  int maxClients = 256;
  int maxPerAddress = 32;   // of them from one peer address
  // The folders whose files may be served (each drive's "DVR_Record" folder). Called on the
  // connection threads; must be thread-safe.
  std::function<std::vector<std::string>()> recordFolders;
};

// What ParsePlaybackRequest found.
enum PlaybackRequestKind {
  kPlaybackNoRequest = -1,  // no whole request yet
  kPlaybackOther = 0,
  kPlaybackSearch = 1,
  kPlaybackDownload = 2,
  kPlaybackPlayFromStart = 3,
  kPlaybackPlayFrom = 4,
};

// The request buffer of one connection: bytes are appended until a whole request is there.
struct PlaybackRequest {
  std::vector<uint8_t> buffer;
  std::string path;
  uint32_t startFrame = 0;
  uint32_t channel = 0;
  // Search interval as database time texts ("%Y-%m-%d %H:%M:%S"); empty when a time text was not
  // valid (the search then finds nothing).
  std::string from;
  std::string to;
};

// Appends the bytes and reads the first whole request (see PlaybackRequestKind). Without one the
// last 335 bytes at most are kept; otherwise the buffer is emptied. Never touches the database.
int ParsePlaybackRequest(PlaybackRequest &request, const uint8_t *bytes, size_t count);

// The records of channel whose start lies in [from, to), in table order.
std::vector<wire::JprdRecordEntry> SearchRecordTable(StationDb &db, const std::string &from, const std::string &to,
                                                     uint32_t channel);

// The real path of a record file a peer asked for, when it may be served (see above); empty
// otherwise.
std::string ServablePath(StationDb &db, const std::vector<std::string> &recordFolders, const std::string &path);

class PlaybackServer {
 public:
  PlaybackServer(StationDb &db, PlaybackServerOptions options);
  ~PlaybackServer();
  PlaybackServer(const PlaybackServer &) = delete;
  PlaybackServer &operator=(const PlaybackServer &) = delete;

  // Sets up the listener and starts the accept thread; false when it already runs or the thread
  // cannot start. A listener that cannot be set up (the port in use) is tried again every
  // kPlaybackListenerRetryMs on the accept thread; Port() is 0 until it listens.
  bool Start();
  // StopPlaybackServer: returns once no thread of the server runs.
  void Stop();
  uint16_t Port() const { return boundPort_.load(); }
  int ActiveClients();

  class Client;

 private:
  bool SetUpListener();
  void AcceptLoop();
  void CreatePlaybackClient(plat::Socket socket, const std::string &peer, uint16_t peerPort);
  void PurgeEndedPlaybackClients();

  StationDb &db_;
  PlaybackServerOptions options_;
  plat::Socket listener_;
  std::atomic<uint16_t> boundPort_{0};
  std::atomic<bool> stopRequest_{false};
  plat::Event stopEvent_{true};
  plat::Thread acceptThread_;
  std::mutex clientsLock_;
  std::vector<std::shared_ptr<Client>> clients_;
  std::unique_ptr<StartGate> openingPlays_;
  uint32_t nextClientNumber_ = 1;
};

}  // namespace station::net
