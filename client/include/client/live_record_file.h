// What a live stream player needs of the window's local record file: the client's raw frame
// stream file, built with the client's storage. The stream player reaches it only through this
// interface, made by a process-wide factory; until the storage side installs its factory the
// stand-in logs that the writer is missing and makes no file, so recording fails (StartRecord
// answers 0) instead of pretending to record.
//
// Threads: the factory and Open/Close run on the user-interface thread, Write on the stream
// player's receive thread; the stream player serialises them with its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace client {

class LiveRecordFile {
 public:
  virtual ~LiveRecordFile() = default;
  // The connection's header blob, written once before the first frame (at most 200 bytes).
  virtual void SetHeaderBlob(const uint8_t *blob, size_t length) = 0;
  // Creates or truncates the file: 1 on success, 0 otherwise.
  virtual int Open(const std::string &path) = 0;
  // Appends one frame; the bytes written, or -1 when no file is open.
  virtual int Write(const uint8_t *data, size_t length) = 0;
  virtual void Close() = 0;
  // Frame bytes written since Open (the header blob not counted).
  virtual uint64_t FrameBytesWritten() const = 0;
  virtual std::string Path() const = 0;
};

using RecordFileFactory = std::function<std::unique_ptr<LiveRecordFile>()>;
// Installs the factory of record files (empty: the stand-in again). User-interface thread.
void SetRecordFileFactory(RecordFileFactory factory);
// A new record file object, or null (with a log line) while no writer is installed.
std::unique_ptr<LiveRecordFile> MakeRecordFile();

}  // namespace client
