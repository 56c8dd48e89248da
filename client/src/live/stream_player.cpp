#include "client/stream_player.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "chunk_assembler.h"
#include "live_socket.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "vexohw.h"
#include "wire/fixed_text.h"
#include "wire/jpnm_packet.h"

namespace client {

std::atomic<uint32_t> ReceivedByteCount{0};

namespace {

constexpr uint32_t kConnectSliceMs = 20;
constexpr size_t kBlobLengthBytes = 4;
// The older frame header form (24 bytes, its type at byte 7) that the playback library still reads.
constexpr uint32_t kLegacyFrameMagic = 393;
constexpr size_t kLegacyFrameHeaderSize = 24;

std::mutex &PumpLock() {
  static std::mutex lock;
  return lock;
}
std::function<void()> &Pump() {
  static std::function<void()> pump;
  return pump;
}

// A text as a 32-byte field keeps it: at most 31 bytes, cut at a character boundary.
std::string Field32(const std::string &text) { return text.substr(0, wire::Utf8CutLength(text, 31)); }

uint32_t ReadLe32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool IsVideoKeyFrame(const uint8_t *frame, size_t length) {
  if (!frame || length < 4) return false;
  const uint32_t magic = ReadLe32(frame);
  if (magic == STREAM_FRAME_MAGIC) return length >= STREAM_FRAME_HEADER_SIZE && frame[9] == FRAME_TYPE_I;
  return magic == kLegacyFrameMagic && length >= kLegacyFrameHeaderSize && frame[7] == FRAME_TYPE_I;
}

void SetConnectMessagePump(std::function<void()> pump) {
  std::lock_guard<std::mutex> hold(PumpLock());
  Pump() = std::move(pump);
}

std::function<void()> ConnectMessagePump() {
  std::lock_guard<std::mutex> hold(PumpLock());
  return Pump();
}

CPlayer::CPlayer() : m_assembler(std::make_unique<ChunkAssembler>()) {}

CPlayer::~CPlayer() {
  Close();
  m_pBinding.reset();
}

void CPlayer::BindPlayer(void *owner, int port, plat::WindowHandle videoWindow) {
  Close();  // the receive thread reads the binding's table
  m_hVideoWnd = videoWindow;
  m_nPort = port;
  m_pBinding = std::make_unique<CHalvikPlayer>(owner);
  m_pBinding->m_hVideoWnd = videoWindow;
  m_pBinding->Load(PlaybackLibraryPath());
}

int CPlayer::Reconnect() {
  return Connect(m_szAddress, m_nStationPort, m_nRemoteChannel, m_user, m_password, m_hVideoWnd);
}

void CPlayer::UpdateRate() {
  const uint32_t now = plat::TickCount();
  const uint32_t elapsed = plat::TickElapsed(now, m_nRateTick);
  if (elapsed == 0) return;
  m_nRate = static_cast<int>(ReceivedByteCount.exchange(0) / elapsed);
  m_nRateTick = now;
}

int CPlayer::Connect(const std::string &address, int port, int channel, const std::string &user,
                     const std::string &password, plat::WindowHandle videoWindow) {
  // A Connect reached through the message pump of a Connect still waiting on this thread makes
  // that one give up.
  if (m_bConnecting) {
    m_bAbort = true;
    return 0;
  }
  Close();
  m_bAbort = false;
  m_bConnecting = true;
  struct Done {
    bool &flag;
    ~Done() { flag = false; }
  } done{m_bConnecting};

  plat::Socket socket = plat::Socket::Tcp();
  if (!socket.Valid()) return 0;
  std::snprintf(m_szAddress, sizeof m_szAddress, "%s", Field32(address).c_str());
  const ConnectOutcome outcome = ConnectWithin(socket, address, port, kConnectTimeoutMs, kConnectSliceMs,
                                               ConnectMessagePump(), [this] { return m_bAbort; });
  if (outcome != ConnectOutcome::kConnected) return 0;

  m_nRemoteChannel = channel;
  m_nStationPort = port;
  m_user = Field32(user);
  m_password = Field32(password);
  m_hVideoWnd = videoWindow;
  if (m_pBinding) m_pBinding->m_hVideoWnd = videoWindow;

  const wire::JpnmBytes request =
      wire::EncodeJpnmPacket(wire::MakeOpenLiveRequest(static_cast<uint32_t>(channel), 0, m_user, m_password));
  if (!socket.SendAll(request.data(), request.size())) return 0;
  if (ReadOpenReply(socket) != ReplyResult::kOk || m_bAbort) {
    Close();  // also a stream port the reply opened
    return 0;
  }

  m_socket = std::move(socket);
  m_assembler->Reset();
  m_nRateTick = plat::TickCount();
  if (!StartReceiveThread()) {
    Close();  // also the stream port just opened
    return 0;
  }
  m_bConnected = 1;
  return 1;
}

void CPlayer::AbortConnect() {
  if (m_bConnecting) m_bAbort = true;
}

bool CPlayer::ReceiveReply(plat::Socket &socket, uint8_t *data, size_t size, uint32_t startTick) {
  // The wait runs the message pump in slices, as the connection's does: a station that never
  // answers holds up neither the window nor a close.
  return ReceiveExactly(socket, data, size, startTick, kOpenReplyTimeoutMs, kConnectSliceMs, ConnectMessagePump(),
                        [this] { return m_bAbort; });
}

// The station answers the open with one 144-byte packet (status 7 adds a length and a blob). Only
// those bytes are read, so the stream's first pieces that follow in the same segment stay for
// the receive thread.
CPlayer::ReplyResult CPlayer::ReadOpenReply(plat::Socket &socket) {
  const uint32_t start = plat::TickCount();
  uint8_t reply[wire::kJpnmPacketSize];
  if (!ReceiveReply(socket, reply, sizeof reply, start)) return ReplyResult::kFail;
  wire::JpnmPacket packet;
  if (!wire::DecodeJpnmPacket(reply, sizeof reply, &packet)) {
    m_nStreamType = 0;  // not the live protocol's reply: frames arrive but are neither shown nor kept
    return ReplyResult::kOk;
  }
  if (packet.code == wire::kJpnmStatusOkHeader) {
    uint8_t lengthBytes[kBlobLengthBytes];
    if (!ReceiveReply(socket, lengthBytes, sizeof lengthBytes, start)) return ReplyResult::kFail;
    const uint32_t length = ReadLe32(lengthBytes);
    if (length > kHeaderBlobSize) {
      plat::DebugOutput("farview: the station's stream header is longer than 200 bytes; not connected\n");
      return ReplyResult::kFail;
    }
    std::vector<uint8_t> blob(length);
    if (length && !ReceiveReply(socket, blob.data(), length, start)) return ReplyResult::kFail;
    m_headerBlob = std::move(blob);
    m_bHasHeaderBlob = true;
  } else if (packet.code != wire::kJpnmStatusOk) {
    return ReplyResult::kFail;
  }
  m_nStreamType = packet.value;
  if (packet.value == wire::kJpnmStreamFrames) OpenStreamPort();
  return ReplyResult::kOk;
}

void CPlayer::OpenStreamPort() {
  if (!m_pBinding) return;
  if (m_pBinding->Bound()) OpenLiveStreamPort(*m_pBinding, m_nPort, m_hVideoWnd);
  m_bPortOpened = true;
}

bool CPlayer::StartReceiveThread() {
  m_stopEvent = std::make_unique<plat::Event>();
  m_dataEvent = std::make_unique<plat::Event>();
  m_bReceiving = true;
  if (!m_receiveThread.Start("live receive", [this] { ReceiveLoop(); })) {
    m_bReceiving = false;
    m_stopEvent.reset();
    m_dataEvent.reset();
    return false;
  }
  m_dataEvent->Set();
  return true;
}

void CPlayer::ReceiveLoop() {
  const auto sink = [this](const uint8_t *frame, size_t length) { return DeliverFrame(frame, length); };
  for (;;) {
    if (plat::WaitForAny({m_stopEvent.get(), m_dataEvent.get()}) == 0) break;
    const int ready = plat::WaitSocket(m_socket.Fd(), plat::kSocketReadable, kReceiveWaitMs, m_stopEvent.get());
    if (ready == plat::kSocketWoken || ready == plat::kSocketError) break;
    if (ready == plat::kSocketTimeout) {
      m_dataEvent->Set();
      continue;
    }
    std::lock_guard<plat::CriticalSection> hold(m_cs);
    const size_t room = m_assembler->FreeRoom();
    if (room == 0) continue;  // cannot happen: a parse leaves at most one piece pending
    const long n = m_socket.Receive(m_assembler->WriteArea(), room);
    if (n <= 0) break;  // the station closed the connection or it failed: the player stays silent
    m_nTotalBytes += static_cast<uint64_t>(n);
    const size_t parsed = m_assembler->Commit(static_cast<size_t>(n), sink);
    ReceivedByteCount += static_cast<uint32_t>(parsed);
    m_dataEvent->Set();
  }
  m_bReceiving = false;
}

// Under m_cs, on the receive thread.
bool CPlayer::DeliverFrame(const uint8_t *frame, size_t length) {
  if (m_nStreamType != wire::kJpnmStreamFrames || !m_pBinding || !m_pBinding->Entry().Play_InputData) return false;
  if (!m_pBinding->Entry().Play_InputData(m_nPort, frame, static_cast<uint32_t>(length))) return false;
  ++m_nFramesDelivered;
  if (!m_bRecording || !m_pRecordFile) return true;
  // A file begins at a key frame: the frames before it cannot be decoded without their reference.
  if (m_bRecordAwaitsKey && !IsVideoKeyFrame(frame, length)) return true;
  m_bRecordAwaitsKey = false;
  if (m_pRecordFile->Write(frame, length) != static_cast<int>(length)) {
    // The file cannot take the frame (a full disk): the recording ends here, kept as written, and
    // the window learns of it on its next tick (TakeRecordFailure).
    plat::DebugOutput("client record: " + m_pRecordFile->Path() + " cannot be written; the recording stops");
    m_pRecordFile->Close();
    m_pRecordFile.reset();
    m_bRecording = false;
    m_bRecordFailed = true;
  }
  return true;
}

void CPlayer::Close() {
  AbortConnect();  // reached from the pump of this player's own Connect: that one gives up
  StopRecord();
  if (m_receiveThread.Joinable()) {
    m_stopEvent->Set();
    m_receiveThread.Join();
  }
  m_stopEvent.reset();
  m_dataEvent.reset();
  m_bReceiving = false;
  m_socket.Close();
  if (m_nStreamType == wire::kJpnmStreamFrames && m_bPortOpened && m_pBinding) {
    const PlayerEntryPoints &e = m_pBinding->Entry();
    if (e.Play_CloseStream) e.Play_CloseStream(m_nPort);
    if (e.Play_Stop) e.Play_Stop(m_nPort);
  }
  m_bPortOpened = false;
  m_bConnected = 0;
  m_nTotalBytes = 0;
  m_nFramesDelivered = 0;
  m_nRateTick = 0;
  m_assembler->Reset();
  m_headerBlob.clear();
  m_bHasHeaderBlob = false;
  m_nStreamType = 0;
}

int CPlayer::StartRecord(const std::string &path) {
  std::lock_guard<plat::CriticalSection> hold(m_cs);
  if (!m_bConnected || m_bRecording) return 0;
  if (m_pRecordFile) {
    m_pRecordFile->Close();
    m_pRecordFile.reset();
  }
  std::unique_ptr<LiveRecordFile> file = MakeRecordFile();
  if (!file) return 0;
  if (m_bHasHeaderBlob && m_headerBlob.size() <= kHeaderBlobSize) file->SetHeaderBlob(m_headerBlob.data(), m_headerBlob.size());
  if (!file->Open(path)) return 0;
  m_pRecordFile = std::move(file);
  m_bRecordAwaitsKey = true;
  m_bRecording = true;
  return 1;
}

// Under the player's lock, so a frame write on the receive thread never reaches a file that is
// being closed or is gone.
int CPlayer::StopRecord() {
  std::lock_guard<plat::CriticalSection> hold(m_cs);
  if (!m_bRecording) return 0;
  const std::string path = m_pRecordFile ? m_pRecordFile->Path() : std::string();
  const uint64_t written = m_pRecordFile ? m_pRecordFile->FrameBytesWritten() : 0;
  if (m_pRecordFile) {
    m_pRecordFile->Close();
    m_pRecordFile.reset();
  }
  m_bRecording = false;
  if (written < kMinRecordBytes) {
    if (!path.empty()) std::remove(path.c_str());
    return 0;
  }
  return 1;
}

int CPlayer::CaptureSnapshot(const std::string &path) {
  if (m_nStreamType != wire::kJpnmStreamFrames || !m_pBinding || !m_pBinding->Entry().Play_CaptureImage) return 0;
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
  m_pBinding->Entry().Play_CaptureImage(m_nPort, buffer);
  return 0;
}

void CPlayer::SoundOff() {
  if (m_nStreamType == wire::kJpnmStreamFrames && m_pBinding && m_pBinding->Entry().Play_StopSound)
    m_pBinding->Entry().Play_StopSound();
}

void CPlayer::SoundOn() {
  if (m_nStreamType == wire::kJpnmStreamFrames && m_pBinding && m_pBinding->Entry().Play_PlaySound)
    m_pBinding->Entry().Play_PlaySound(m_nPort);
}

}  // namespace client
