#include "audio_preview.h"

#include <cstring>
#include <new>

#include "platform/aligned.h"
#include "platform/clock.h"
#include "vexo_cap_app.h"
#include "video_hardware_driver.h"

namespace vexohw {
namespace {

constexpr uint32_t kCloseWaitMs = 10;  // between looks at the queue while closing
constexpr int kCloseWaits = 20;

// The audio codec's registers: page select, then the rate register.
constexpr uint8_t kCodecPageRegister = 0xFF;
constexpr uint8_t kCodecPage = 4;
constexpr uint8_t kCodecRateRegister = 0;
constexpr uint8_t kCodecRate44100 = 0x0C;
constexpr uint8_t kCodecRate8000 = 9;

// The chip address of the board model's audio codec; 0 when it has none.
uint8_t AudioCodecChip(uint8_t model) {
  switch (model) {
    case 10: case 26: case 28: case 29: case 44: case 45: case 46:
      return 0x3C;
    case 14: case 15: case 17: case 20: case 22: case 23: case 24: case 41: case 42:
      return 0x2C;
    default:
      return 0;
  }
}

void FreeBlock(plat::WaveBlock *block) {
  if (!block) return;
  plat::AlignedFree(const_cast<uint8_t *>(block->data));
  delete block;
}

}  // namespace

// ---- CWaveEventThread ----------------------------------------------------------------------------

bool CWaveEventThread::Start() {
  if (thread_.Joinable()) return true;
  stop_.Reset();
  return thread_.Start("vexo-waveout", [this] { Run(); });
}

void CWaveEventThread::Stop() {
  if (!thread_.Joinable()) return;
  stop_.Set();
  thread_.Join();
}

void CWaveEventThread::Run() {
  while (plat::WaitForAny({&stop_, &doneMessage_}) == 1) {
    plat::AudioOut *output = owner_.Output();
    if (!output) continue;
    while (plat::WaveBlock *block = output->TakeDone()) owner_.BufferDone(block);
  }
}

// ---- CWaveOut ------------------------------------------------------------------------------------

CWaveOut::CWaveOut(int channels, int samplesPerSecond, int bitsPerSample) {
  format_.channels = static_cast<uint16_t>(channels);
  format_.samplesPerSecond = static_cast<uint32_t>(samplesPerSecond > 0 ? samplesPerSecond : 0);
  format_.bitsPerSample = static_cast<uint16_t>(bitsPerSample);
}

CWaveOut::~CWaveOut() { Close(); }

bool CWaveOut::Open() {
  plat::CsLock hold(lock_);
  if (open_) return true;
  if (!eventThread_) eventThread_ = std::make_unique<CWaveEventThread>(*this);
  if (!eventThread_->Start()) return false;
  if (!output_) output_ = plat::CreateAudioOut();
  // The format query first, as the sound system is asked before it opens.
  lastResult_ = output_->QueryFormat(format_);
  if (lastResult_ != plat::AudioResult::kOk) return false;
  lastResult_ = output_->Open(format_, &eventThread_->DoneMessage());
  if (lastResult_ != plat::AudioResult::kOk) return false;
  open_ = true;
  {
    plat::CsLock queue(queueLock_);
    queued_ = 0;
  }
  return true;
}

bool CWaveOut::Write(const uint8_t *data, size_t bytes) {
  plat::CsLock hold(lock_);
  if (!open_ || !data || bytes == 0) return false;
  {
    // Counted before the write, so that a block played at once is never counted out first.
    plat::CsLock queue(queueLock_);
    if (queued_ > kMaxQueuedAudioBlocks) return true;  // the output lags: drop these samples
    ++queued_;
    playing_ = 1;
  }
  auto *copy = static_cast<uint8_t *>(plat::AlignedAlloc(bytes));
  auto *block = copy ? new (std::nothrow) plat::WaveBlock : nullptr;
  if (block) {
    std::memcpy(copy, data, bytes);
    block->data = copy;
    block->bytes = bytes;
    lastResult_ = output_->Write(block);
    if (lastResult_ == plat::AudioResult::kOk) return true;
  }
  if (block) {
    FreeBlock(block);
  } else {
    plat::AlignedFree(copy);
  }
  plat::CsLock queue(queueLock_);
  if (--queued_ == 0) playing_ = 0;
  return false;
}

void CWaveOut::BufferDone(plat::WaveBlock *block) {
  FreeBlock(block);
  plat::CsLock queue(queueLock_);
  if (queued_ > 0) --queued_;
  if (queued_ == 0) {
    playing_ = 0;
    if (stopping_.load()) doneEvent_.Set();
  }
}

void CWaveOut::Close() {
  plat::CsLock hold(lock_);
  CloseLocked();
}

void CWaveOut::CloseLocked() {
  if (open_) output_->Reset();  // every queued block comes back as done
  for (int i = 0; i < kCloseWaits && QueuedBlocks() > 0; ++i) plat::Sleep(kCloseWaitMs);
  if (open_) {
    lastResult_ = output_->Close();
    if (lastResult_ == plat::AudioResult::kOk) open_ = false;
  }
  // Wait for the last block only while the event thread runs to return it; the stopping flag is
  // set under the queue lock, so the last block's return cannot slip past it.
  if (eventThread_) {
    bool wait = false;
    {
      plat::CsLock queue(queueLock_);
      if (playing_) {
        stopping_ = 1;
        wait = true;
      }
    }
    if (wait) doneEvent_.Wait();
    stopping_ = 0;
    eventThread_->Stop();
    eventThread_.reset();
  }
  DrainDone();
}

void CWaveOut::DrainDone() {
  // What the event thread did not take back: an output that would not close is reset and closed
  // now, and every block it returned is freed before the output goes.
  if (output_) {
    if (open_) {
      output_->Reset();
      output_->Close();
    }
    while (plat::WaveBlock *block = output_->TakeDone()) FreeBlock(block);
    output_.reset();
  }
  open_ = false;
  plat::CsLock queue(queueLock_);
  queued_ = 0;
  playing_ = 0;
}

bool CWaveOut::IsOpen() {
  plat::CsLock hold(lock_);
  return open_;
}

int CWaveOut::QueuedBlocks() {
  plat::CsLock queue(queueLock_);
  return queued_;
}

// ---- The library's player ------------------------------------------------------------------------

namespace {

// Guarded by TheApp().audioOutputLock. A plain pointer: it must still be usable when the library
// is unloaded at process exit, after other statics may have gone.
CWaveOut *g_waveOut = nullptr;

void DeleteWaveOut() {
  delete g_waveOut;
  g_waveOut = nullptr;
}

class PreviewOutputService final : public AudioOutputService {
 public:
  void Open(int samplesPerSecond) override { OpenAudioOutput(samplesPerSecond); }
  void Close() override { CloseAudioOutput(); }
};

}  // namespace

bool OpenAudioOutput(int samplesPerSecond) {
  plat::CsLock hold(TheApp().audioOutputLock);
  TheApp().audioSampleRate = samplesPerSecond;
  DeleteWaveOut();  // a player still open is closed first
  g_waveOut = new CWaveOut(1, samplesPerSecond, 8);
  return g_waveOut->Open();
}

void CloseAudioOutput() {
  plat::CsLock hold(TheApp().audioOutputLock);
  DeleteWaveOut();
}

void WriteAudioPreview(const uint8_t *data, size_t samples) {
  plat::CsLock hold(TheApp().audioOutputLock);
  if (g_waveOut && data) g_waveOut->Write(data, samples);
}

CWaveOut *CurrentWaveOut() { return g_waveOut; }

int ProgramAudioSampleRate(CVideoHardwareDriver &device, int samplesPerSecond) {
  const uint8_t chip = AudioCodecChip(device.BoardModel());
  if (chip == 0) return kDefaultAudioSampleRate;
  const bool high = samplesPerSecond == kCodecSampleRate;
  // The codec's page register is shared with the decoder settings on the same chip.
  plat::CsLock hold(device.DecoderLock());
  device.WriteDeviceRegister(chip, kCodecPageRegister, kCodecPage);
  device.WriteDeviceRegister(chip, kCodecRateRegister, high ? kCodecRate44100 : kCodecRate8000);
  return high ? kCodecSampleRate : kDefaultAudioSampleRate;
}

AudioOutputService &AudioPreviewService() {
  static PreviewOutputService service;
  return service;
}

}  // namespace vexohw
