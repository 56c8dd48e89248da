// The live stream client: one CPlayer per video window of the client. It connects to a station's
// live port, asks for one channel's CIF sub stream with a JpnmPacket, receives the station's
// StreamChunk pieces on a thread of its own, reassembles them into frames and hands every whole
// frame to the playback library's stream port of its window (through its CHalvikPlayer) and,
// while recording, to the window's record file. ProbeStation is the separate one-shot login that
// checks a station's user and password and learns its name and channel count.
//
// Threads:
//  - User-interface thread: Connect (which runs the message pump while it waits for the
//    connection and the open reply), Close, StartRecord, StopRecord, the sound and rate
//    operations, BindPlayer.
//  - One receive thread per connection ("live receive"): reception, reassembly, the hand-over to
//    the library and the record-file writes, under the player's lock.
//  - Close stops the receive thread with its stop event and joins it, never holding the lock the
//    receive thread takes.
// Every wait runs on the process clock (a test's ManualClock decides the time-outs).
//
// Secrets: the user name and password are sent to the station and kept for the connection; they
// are never logged.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/halvik_player.h"
#include "client/live_record_file.h"
#include "client/station_store.h"
#include "platform/socket.h"
#include "platform/sync.h"

namespace client {

inline constexpr size_t kReceiveBufferSize = 102400;  // at most kReceiveBufferSize - 1 pending
inline constexpr size_t kFrameBufferSize = 256000;    // allocated; at most kMaxFrameLength used
inline constexpr size_t kMaxFrameLength = 102400;
inline constexpr size_t kHeaderBlobSize = 200;
inline constexpr uint32_t kConnectTimeoutMs = 3000;
inline constexpr uint32_t kOpenReplyTimeoutMs = 4000;
inline constexpr uint32_t kReceiveWaitMs = 10000;
inline constexpr uint32_t kProbeConnectTimeoutMs = 3000;
inline constexpr uint32_t kProbeReplyTimeoutMs = 3010;
// A record file with fewer frame bytes than this is deleted when it is stopped.
inline constexpr uint64_t kMinRecordBytes = 204800;

// True for a frame whose header (either form the playback library reads) marks a video key frame.
bool IsVideoKeyFrame(const uint8_t *frame, size_t length);

// Bytes received by all players since the last UpdateRate of any of them.
extern std::atomic<uint32_t> ReceivedByteCount;

// Runs pending user-interface events while Connect waits (the client installs its event loop's
// processing; empty: nothing runs).
void SetConnectMessagePump(std::function<void()> pump);
std::function<void()> ConnectMessagePump();  // the pump set, empty when none

class CClientPlayer {
 public:
  virtual ~CClientPlayer() = default;
  virtual int Reconnect() = 0;
  virtual int GetRate() = 0;
  virtual void UpdateRate() = 0;
  virtual int IsRecording() = 0;
  virtual const char *GetStationAddress() = 0;
  virtual int IsConnected() = 0;
  virtual int StopRecord() = 0;
  virtual int StartRecord(const std::string &path) = 0;
  virtual int CaptureSnapshot(const std::string &path) = 0;
  virtual void Close() = 0;
  virtual int Connect(const std::string &address, int port, int channel, const std::string &user,
                      const std::string &password, plat::WindowHandle videoWindow) = 0;
  virtual void SoundOff() = 0;
  virtual void SoundOn() = 0;
};

class ChunkAssembler;

class CPlayer final : public CClientPlayer {
 public:
  CPlayer();
  ~CPlayer() override;
  CPlayer(const CPlayer &) = delete;
  CPlayer &operator=(const CPlayer &) = delete;

  // Binds the player to a playback port and a video window: a new CHalvikPlayer (the previous
  // one deleted) that loads the playback library from the program folder. The load's result is
  // not needed here: an unbound binding only means no frame is shown.
  void BindPlayer(void *owner, int port, plat::WindowHandle videoWindow);

  int Reconnect() override;
  int GetRate() override { return m_nRate; }
  void UpdateRate() override;
  int IsRecording() override { return m_bRecording.load() ? 1 : 0; }
  const char *GetStationAddress() override { return m_szAddress; }
  int IsConnected() override { return m_bConnected; }
  // 1 when the finished file was kept (it holds at least kMinRecordBytes of frames).
  int StopRecord() override;
  // 1 when the record file is open.
  int StartRecord(const std::string &path) override;
  // True once after a recording stopped because its file could not be written (any thread).
  bool TakeRecordFailure() { return m_bRecordFailed.exchange(false); }
  // Asks the library for the current picture; always 0.
  int CaptureSnapshot(const std::string &path) override;
  void Close() override;
  // 1 when the connection is open, the channel's stream accepted and the receive thread runs. Its
  // waits (the connection, the open reply) run the message pump every 20 ms; AbortConnect, Close
  // or a second Connect of this player reached from that pump make it give up (0).
  int Connect(const std::string &address, int port, int channel, const std::string &user,
              const std::string &password, plat::WindowHandle videoWindow) override;
  void SoundOff() override;
  void SoundOn() override;
  // Makes a Connect of this player that waits further up this thread's stack give up; nothing
  // otherwise.
  void AbortConnect();
  bool Connecting() const { return m_bConnecting; }

  // --- For the main window and tests ------------------------------------------------------------
  int Port() const { return m_nPort; }
  uint32_t StreamType() const { return m_nStreamType; }
  const CHalvikPlayer *Binding() const { return m_pBinding.get(); }
  // False once the receive thread ended on its own (station closed, network error).
  bool Receiving() const { return m_bReceiving.load(); }
  uint64_t TotalBytes() const { return m_nTotalBytes.load(); }
  // Whole frames the library accepted on this connection.
  uint64_t FramesDelivered() const { return m_nFramesDelivered.load(); }
  const std::vector<uint8_t> &HeaderBlob() const { return m_headerBlob; }

 private:
  enum class ReplyResult { kOk, kFail };
  ReplyResult ReadOpenReply(plat::Socket &socket);
  bool ReceiveReply(plat::Socket &socket, uint8_t *data, size_t size, uint32_t startTick);
  bool StartReceiveThread();
  void ReceiveLoop();
  bool DeliverFrame(const uint8_t *frame, size_t length);
  void OpenStreamPort();

  int m_bConnected = 0;
  int m_nStationPort = 0;
  int m_nRemoteChannel = 0;
  std::atomic<uint32_t> m_nStreamType{0};
  std::vector<uint8_t> m_headerBlob;  // at most kHeaderBlobSize bytes
  bool m_bHasHeaderBlob = false;

  std::unique_ptr<plat::Event> m_stopEvent;
  std::unique_ptr<plat::Event> m_dataEvent;
  plat::Thread m_receiveThread;
  std::atomic<bool> m_bReceiving{false};
  std::unique_ptr<ChunkAssembler> m_assembler;

  int m_nPort = -1;
  bool m_bConnecting = false;
  bool m_bAbort = false;
  std::string m_user, m_password;  // the last Connect's, at most 31 bytes each
  bool m_bPortOpened = false;
  plat::Socket m_socket;
  std::unique_ptr<LiveRecordFile> m_pRecordFile;
  std::atomic<bool> m_bRecording{false};
  bool m_bRecordAwaitsKey = false;  // under m_cs: the file has not had its first key frame yet
  std::atomic<bool> m_bRecordFailed{false};
  plat::WindowHandle m_hVideoWnd = nullptr;
  char m_szAddress[32] = {};
  std::atomic<uint64_t> m_nTotalBytes{0};
  std::atomic<uint64_t> m_nFramesDelivered{0};
  uint32_t m_nRateTick = 0;
  int m_nRate = 0;
  plat::CriticalSection m_cs;  // the parse and the record file
  std::unique_ptr<CHalvikPlayer> m_pBinding;
};

// Logs in to entry's station (address, view port, user, password) to check them: 0 with the
// station name and channel count written into entry; -6 when the station refuses the user or
// password; -7 for another status; -1 (no socket, no connection, no usable reply), -4 (send
// failed) or -5 (no reply in time) otherwise. Blocks the caller's thread.
int ProbeStation(StationEntry &entry);

// ProbeStation on a worker thread over a copy of entry, while the calling (user-interface) thread
// runs the connect message pump (SetConnectMessagePump), so the window stays responsive however
// long the station takes. On 0 the probe's station name and channel count are written into
// *entry, which the caller must keep valid (look it up again after a pump that may change it).
// When abandon (asked between pumps; may be empty) answers true the probe stops within 50 ms and
// the result is -1.
int ProbeStationOffThread(const StationEntry &entry, StationEntry *result, const std::function<bool()> &abandon = {});

}  // namespace client
