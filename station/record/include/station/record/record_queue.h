// The queue between the threads that produce recording work (capture threads: frames and
// rotations; the main thread: opening and closing files) and the record writer thread, which does
// all of the disk work. Frames are copied into one ring of bytes allocated at construction, so the
// capture path allocates nothing and never waits: a frame that finds no room is dropped and
// counted. Commands may also use a reserve that frames cannot take, and the main thread may wait
// for room for a command.
//
// Threads: any number of producers, one consumer (the writer thread). A producer holds the queue's
// lock only to reserve its room; it copies the frame outside the lock and then marks the item
// ready, so a producer that is preempted in the middle of a copy holds up no other producer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/sync.h"

namespace station {

enum class RecordItemKind : uint8_t {
  kFrame,   // a video frame or an audio block for a channel's record file
  kOpen,    // open a new record file (payload: its path)
  kClose,   // close the channel's record file
  kRotate,  // segment boundary: close the file and open the next one
};

// Fixed part of every queued item; the payload follows it in the ring.
struct RecordItem {
  RecordItemKind kind = RecordItemKind::kFrame;
  uint8_t frameType = 0;
  uint8_t discard = 0;      // kClose: delete the file instead of indexing it
  int32_t channel = 0;
  uint32_t session = 0;     // the channel's recording session the item belongs to
  int64_t timeMs = 0;       // kOpen, kRotate: the file's start, ms since 1970
  int32_t width = 0;        // kOpen: frame size and rate of the file
  int32_t height = 0;
  int32_t rate = 0;
  uint32_t payloadSize = 0;
};

class RecordQueue {
 public:
  // capacity: bytes of the ring; commandReserve: the part of it only commands may use.
  RecordQueue(size_t capacity, size_t commandReserve);
  RecordQueue(const RecordQueue &) = delete;
  RecordQueue &operator=(const RecordQueue &) = delete;

  // A frame: never waits; false (the frame dropped and counted) when there is no room.
  bool PushFrame(const RecordItem &item, const uint8_t *payload, size_t size);
  // A command: may use the reserve. With wait, waits for room (not from a capture thread).
  bool PushCommand(const RecordItem &item, const uint8_t *payload, size_t size, bool wait);

  // Consumer: waits for the next item; false once Stop was called and the ring is empty. The
  // payload stays valid until Pop.
  bool Front(RecordItem &item, const uint8_t *&payload);
  void Pop();
  // Lets Front return false once everything queued has been taken.
  void Stop();

  // Waits until every item pushed before the call has been taken and popped.
  void WaitDrained();

  uint64_t DroppedFrames() const;
  size_t Capacity() const { return ring_.size(); }

 private:
  // Reserves room for an item (lock held); its payload area, or null when it does not fit.
  uint8_t *ReserveLocked(const RecordItem &item, size_t size, size_t limit);
  // Copies the payload and marks the item ready (lock not held); wakes the writer for a command,
  // or for frames once enough came in.
  void Commit(uint8_t *at, const uint8_t *payload, size_t size, bool command);
  void WakeConsumer();

  mutable std::mutex mutex_;
  plat::Condition changed_;
  std::vector<uint8_t> ring_;
  size_t reserve_;
  size_t write_ = 0;  // next free byte
  size_t read_ = 0;   // the oldest item
  size_t used_ = 0;   // bytes held, wrap gaps included
  uint64_t pushed_ = 0;
  uint64_t popped_ = 0;
  uint64_t dropped_ = 0;
  bool stop_ = false;
  std::atomic<int> waiters_{0};  // threads waiting in PushCommand or WaitDrained

  // Waking the consumer takes no queue lock: a producer that finds it waiting hands it a wake-up
  // through this small pair instead.
  size_t wakeBytes_;
  std::atomic<size_t> sinceSleep_{0};  // bytes committed since the writer last went to sleep
  std::atomic<bool> consumerWaiting_{false};
  std::mutex wakeMutex_;
  plat::Condition wake_;
  bool wakePending_ = false;
};

}  // namespace station
