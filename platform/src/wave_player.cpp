#include "platform/wave_player.h"

#include <cstring>
#include <new>

#include "platform/aligned.h"
#include "platform/clock.h"

namespace plat {
namespace {

constexpr uint32_t kCloseWaitMs = 200;  // at most, for the queued blocks to come back

void FreeBlock(WaveBlock *block) {
  if (!block) return;
  AlignedFree(const_cast<uint8_t *>(block->data));
  delete block;
}

}  // namespace

// Waits for the output's done event and hands every done block back to the player.
class WavePlayer::EventThread {
 public:
  explicit EventThread(WavePlayer &owner) : owner_(owner) {}
  ~EventThread() { Stop(); }

  bool Start() {
    if (thread_.Joinable()) return true;
    stop_.Reset();
    return thread_.Start("vexo-waveout", [this] { Run(); });
  }
  void Stop() {
    if (!thread_.Joinable()) return;
    stop_.Set();
    thread_.Join();
  }
  Event &DoneMessage() { return doneMessage_; }

 private:
  void Run() {
    while (WaitForAny({&stop_, &doneMessage_}) == 1) {
      AudioOut *output = owner_.output_.get();
      if (!output) continue;
      while (WaveBlock *block = output->TakeDone()) owner_.BufferDone(block);
    }
  }

  WavePlayer &owner_;
  Thread thread_;
  Event stop_;
  Event doneMessage_;
};

WavePlayer::WavePlayer(int channels, int samplesPerSecond, int bitsPerSample, int maxQueued)
    : maxQueued_(maxQueued) {
  format_.channels = static_cast<uint16_t>(channels);
  format_.samplesPerSecond = static_cast<uint32_t>(samplesPerSecond > 0 ? samplesPerSecond : 0);
  format_.bitsPerSample = static_cast<uint16_t>(bitsPerSample);
}

WavePlayer::~WavePlayer() { Close(); }

bool WavePlayer::Open() {
  CsLock hold(lock_);
  if (open_) return true;
  if (!eventThread_) eventThread_ = std::make_unique<EventThread>(*this);
  if (!eventThread_->Start()) return false;
  if (!output_) output_ = CreateAudioOut();
  // The format query first, as the sound system is asked before it opens.
  lastResult_ = output_->QueryFormat(format_);
  if (lastResult_ != AudioResult::kOk) return false;
  lastResult_ = output_->Open(format_, &eventThread_->DoneMessage());
  if (lastResult_ != AudioResult::kOk) return false;
  open_ = true;
  {
    CsLock queue(queueLock_);
    queued_ = 0;
  }
  return true;
}

bool WavePlayer::Write(const uint8_t *data, size_t bytes) {
  CsLock hold(lock_);
  if (!open_ || !data || bytes == 0) return false;
  {
    // Counted before the write, so that a block played at once is never counted out first.
    CsLock queue(queueLock_);
    if (queued_ > maxQueued_) return true;  // the output lags: drop these samples
    ++queued_;
    playing_ = 1;
  }
  auto *copy = static_cast<uint8_t *>(AlignedAlloc(bytes));
  auto *block = copy ? new (std::nothrow) WaveBlock : nullptr;
  if (block) {
    std::memcpy(copy, data, bytes);
    block->data = copy;
    block->bytes = bytes;
    lastResult_ = output_->Write(block);
    if (lastResult_ == AudioResult::kOk) return true;
  }
  if (block) {
    FreeBlock(block);
  } else {
    AlignedFree(copy);
  }
  CsLock queue(queueLock_);
  if (--queued_ == 0) playing_ = 0;
  return false;
}

void WavePlayer::BufferDone(WaveBlock *block) {
  FreeBlock(block);
  CsLock queue(queueLock_);
  if (queued_ > 0) --queued_;
  if (queued_ == 0) {
    playing_ = 0;
    if (stopping_.load()) doneEvent_.Set();
  }
}

void WavePlayer::Close() {
  CsLock hold(lock_);
  CloseLocked();
}

void WavePlayer::CloseLocked() {
  if (open_) output_->Reset();  // every queued block comes back as done
  // The event thread hands them back; the last one sets the done event. Waiting on it (a short
  // while at most) rather than sleeping keeps the caller from running timers of a clock whose
  // sleeps advance it while it holds this player's lock.
  bool drain = false;
  {
    CsLock queue(queueLock_);
    if (eventThread_ && queued_ > 0) {
      stopping_ = 1;
      doneEvent_.Reset();
      drain = true;
    }
  }
  if (drain) {
    doneEvent_.Wait(kCloseWaitMs);
    CsLock queue(queueLock_);
    stopping_ = 0;
  }
  if (open_) {
    lastResult_ = output_->Close();
    if (lastResult_ == AudioResult::kOk) open_ = false;
  }
  // Wait for the last block only while the event thread runs to return it; the stopping flag is
  // set under the queue lock, so the last block's return cannot slip past it.
  if (eventThread_) {
    bool wait = false;
    {
      CsLock queue(queueLock_);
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

void WavePlayer::DrainDone() {
  // What the event thread did not take back: an output that would not close is reset and closed
  // now, and every block it returned is freed before the output goes.
  if (output_) {
    if (open_) {
      output_->Reset();
      output_->Close();
    }
    while (WaveBlock *block = output_->TakeDone()) FreeBlock(block);
    output_.reset();
  }
  open_ = false;
  CsLock queue(queueLock_);
  queued_ = 0;
  playing_ = 0;
}

bool WavePlayer::IsOpen() {
  CsLock hold(lock_);
  return open_;
}

int WavePlayer::QueuedBlocks() {
  CsLock queue(queueLock_);
  return queued_;
}

uint32_t WavePlayer::Volume() {
  CsLock hold(lock_);
  uint16_t left = 0, right = 0;
  if (!open_ || output_->GetVolume(left, right) != AudioResult::kOk) return 0;
  return static_cast<uint32_t>(left) | (static_cast<uint32_t>(right) << 16);
}

}  // namespace plat
