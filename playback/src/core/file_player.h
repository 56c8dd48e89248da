// CLocalPlayer: the file player of one port (kind 1). It opens one record file (raw frame stream
// or the station's AVI), indexes it (a short pass at open, then one pass of at most 500 entries per
// port-timer tick on its indexing thread once a first time search has positioned it), and
// positions itself by time with CSearchFile.
//
// Threads and locks: the host's thread opens, closes and searches; the indexing thread runs the
// passes. The index lock covers the index, the counters and the indexing readers; a time search
// holds it for its whole re-positioning, so a pass never sees half-moved counters. Close stops the
// indexing thread and the player thread before it frees anything.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "adpcm_decoder.h"
#include "avi_file.h"
#include "frame_index.h"
#include "media_file.h"
#include "player.h"
#include "player_stages.h"
#include "ports.h"
#include "xvid_decoder.h"

namespace vexoplay {

class CLocalPlayer : public CPlayer, public FilePlayerControl {
 public:
  explicit CLocalPlayer(int port);
  ~CLocalPlayer() override;

  int Open(const char *path);
  // The file's duration: seconds for ".avi", milliseconds for a raw frame stream; 0 when unknown.
  uint32_t MeasureFile(const char *path);
  // One background pass of at most limit entries (indexing thread).
  void IndexPass(uint32_t limit);
  // The time search: positions the player t ms after the file's first frame (host's thread).
  void TimeSearch(uint32_t t);
  uint32_t KeyFrameStats();

  // CPlayer
  uint32_t OnTick(uint32_t now) override;
  void Close() override;
  void Step() override;
  int Play(plat::WindowHandle window) override;
  void Pause(int flag) override;
  void Stop() override { Close(); }
  void Fast() override;
  void Slow() override;
  int InputData(const uint8_t *, uint32_t) override { return 0; }
  int GetPictureSize(int *width, int *height) override;
  int Refresh() override;

  // FilePlayerControl
  uint32_t FileTime() override;
  uint32_t PlayedTime() override;
  uint32_t PlayedFrames() override { return currentIndex_; }
  uint32_t TotalFrames() override { return playable_; }
  uint32_t FrameRate() override;
  int SeekTime(uint32_t ms) override;
  int SeekFrame(uint32_t index) override;
  int SeekRatio(float ratio) override;
  int OneByOne() override;
  int StepBack(uint32_t count) override;
  void SetSpeed(int step) override;
  void EnableTicks() override;

 private:
  enum class Added { kEntry, kFull, kNotHeader, kEnd };
  // Reads the raw frame at the read position and indexes it; under the index lock.
  Added IndexRawFrame(uint32_t &keyFrames);
  // The raw file's end reached: playable catches up with entries (raised only, when onlyRaise).
  void RawEndReached(bool onlyRaise);
  // How a raw pass runs: until limit entries (or key frames) were added or an end condition.
  struct RawPassRule {
    uint32_t limit = 0;
    bool byKeyFrames = false;
    bool background = false;         // ends for a stopped player; skips damage byte by byte
    bool raisePlayableOnly = false;  // at the end, playable only rises to the entries
    bool playableEachEntry = false;  // the pass at open makes each entry playable at once
  };
  void RawPass(const RawPassRule &rule);
  void IndexUntilKeyFrames(uint32_t n);
  void RepositionPass(uint32_t n);
  void IndexAviPass(uint32_t limit);
  void AppendAviAudio(const FrameIndexEntry &from, uint32_t timestamp, uint32_t frameSeq);
  void MarkIndexDone();
  void DecodeSilently(uint32_t from, uint32_t to);
  // Walks back from entry i to its key frame: false at an empty entry; otherwise key is the key
  // frame (0 when none) and stop the entry a seek to i ends on. Under the index lock.
  bool FindKeyFrame(uint32_t i, uint32_t &key, uint32_t &stop);
  // The seek by frame; the caller holds the player lock.
  int SeekFrameLocked(uint32_t index);
  // Reads up to want payload bytes of entry e into the work buffer, never more than the file
  // holds after the entry's position: the bytes read. Under both locks.
  size_t ReadEntryPayload(const FrameIndexEntry &e, size_t want, bool audio);
  void PlayAudioEntry(const FrameIndexEntry &e);
  void PlayVideoEntry(const FrameIndexEntry &e, PlayPort &port);
  void StopIndexThread();
  void ResetCounters();
  // Starts the schedule again: the entry stamped ts falls due now (at the current speed); the
  // port timer visits at the next millisecond.
  void Reanchor(uint32_t ts);
  // The step's look at the entry at the play position: play it (or only time it, when peek), or
  // learn when it falls due. False when the look found nothing it could play now.
  bool StepEntry(PlayPort &port, bool peek);
  // Nothing for the player thread until a command moves the player or the index grows.
  void Park();
  // The ticks from the schedule's anchor (baseTime_) to the entry stamped ts at speed, after
  // restarting the schedule from the entry played last when that one came too late (see the
  // schedule below). Under the player lock.
  int64_t TicksToEntry(uint32_t ts, int speed);

  plat::Thread indexThread_;
  plat::Event indexStop_;
  plat::Event indexEvent_;
  plat::CriticalSection indexLock_;
  std::atomic<uint32_t> entries_{0};
  std::atomic<uint32_t> playable_{0};
  uint32_t videoEntries_ = 0;
  std::atomic<uint32_t> currentIndex_{0};
  uint32_t seekBaseIndex_ = 0;
  // The schedule: the entry stamped baseTimestamp_ falls due at tick baseTime_ at speed
  // anchorSpeed_, each later entry its scaled time after it. Once an entry plays on time or a
  // little late, the schedule moves on to its due tick (not to the tick it played), so late
  // wake-ups do not add up; whatever moves the player (play, pause and resume, a seek or time
  // search, a step back, a single step, a speed change, a gap of more than 10 s) starts it again.
  uint32_t baseTimestamp_ = 0;
  uint32_t baseTime_ = 0;
  int anchorSpeed_ = 0;
  // The tick at which the last entry played or the schedule last started. The next entry never
  // falls due less than half its interval after it, so one late wake-up never leaves two
  // pictures due at once.
  uint32_t playedAt_ = 0;
  uint32_t firstKeyTimestamp_ = 0;
  uint32_t secondKeyTimestamp_ = 0;
  FrameIndex index_;
  std::unique_ptr<CMediaFile> playRaw_, indexRaw_;
  std::unique_ptr<CAviFile> playAvi_, indexAvi_;
  int fileKind_ = -1;
  uint32_t readPosition_ = 0;
  std::atomic<int> speedStep_{0};
  // The tick at which the entry the player waits for falls due, at speed wakeSpeed_ (0: not
  // known, the port timer wakes the player every millisecond until it is). Set by a step that
  // found nothing due, or that played an entry and timed the next; cleared by every step and by
  // whatever moves the player (play, pause, seeks, time search). Lets the port timer sleep until
  // then, and the player thread with it.
  std::atomic<uint32_t> wakeAt_{0};
  std::atomic<int> wakeSpeed_{0};
  // Set by a step that found nothing to play and nothing time alone brings (paused, stopped, at
  // the end of the playable entries), with the counts it saw: the timer leaves the player asleep
  // until a command clears it (Reanchor) or an indexing pass changes those counts.
  std::atomic<bool> parked_{false};
  std::atomic<uint32_t> parkedPlayable_{0}, parkedEntries_{0};
  uint32_t lastWidth_ = 0, lastHeight_ = 0;  // under the index lock
  std::atomic<int> indexDone_{0};
  static constexpr uint32_t kDoneIndexInterval = 40;  // ms between passes once the index is done
  uint32_t nextIndexPass_ = 0;                        // its tick (timer thread only)
  bool indexPassTimed_ = false;                       // nextIndexPass_ holds a tick
  std::string path_;
  std::atomic<int> positioned_{0};
  uint32_t averageInterval_ = 0;
  int endPosted_ = 0;
  CXvidDecoder decoder_;
  CAdpcmDecoder audioDecoder_;
  uint64_t aviBytes_ = 0;  // the AVI file's size: no payload read may ask for more
};

}  // namespace vexoplay
