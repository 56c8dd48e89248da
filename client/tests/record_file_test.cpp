// Local recording: the record file writer fed with the frames the shipped capture library made on
// the device simulator, read back frame for frame by the playback library's raw-stream reader and
// decoded by ffprobe; the record and snapshot paths with their folders.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/record_file.h"
#include "media_file.h"
#include "simulator_frames.h"
#include "storage_fixture.h"
#include "vexohw.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using client::test::FolderStorage;

// Reads the whole file into bytes; a file that cannot be opened gives an empty vector.
Bytes ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command and returns everything it wrote to standard output. If popen fails the
// result is empty; standard error is not captured.
std::string RunText(const std::string &command) {
  std::string out;
  if (FILE *pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// One drive "d" of 1 TiB is registered with the fake storage and enumerated before each test.
// File() simply appends the name to the drive's root, which therefore ends in a separator.
class ClientRecordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = storage_.AddDrive("d", 1ull << 40);
    drives_.EnumerateDrives();
  }
  std::string File(const std::string &name) { return root_ + name; }

  FolderStorage storage_;
  client::ClientGlobalConfig global_{};
  client::RecordDrives drives_{global_, storage_};
  std::string root_;
};

// Each simulator frame is written whole, header included. Only non-audio frames have their payload
// (the bytes after STREAM_FRAME_HEADER_SIZE) appended to a raw video stream, so ffprobe sees video
// alone.
TEST_F(ClientRecordFile, SimulatorFramesAreReadBackByThePlaybackReaderAndDecoded) {
  const auto &frames = station::test::SimulatorFrames();
  ASSERT_GE(frames.size(), 10u);
  const std::string path = File("01_01CH20261213100000.mp4");
  client::CMediaFile file;
  ASSERT_EQ(file.Open(path), 1);
  Bytes videoStream;
  size_t videoFrames = 0;
  uint64_t total = 0;
  for (const auto &f : frames) {
    ASSERT_EQ(file.Write(f.bytes.data(), f.bytes.size()), static_cast<int>(f.bytes.size()));
    total += f.bytes.size();
    if (f.type != FRAME_TYPE_AUDIO) {
      videoStream.insert(videoStream.end(), f.bytes.begin() + STREAM_FRAME_HEADER_SIZE, f.bytes.end());
      ++videoFrames;
    }
  }
  EXPECT_EQ(file.FrameBytesWritten(), total);
  file.Close();
  // After Close the file no longer reports a path.
  EXPECT_EQ(file.Path(), "");

  // The file begins with the first frame's header (no blob was given) and holds the frames as sent.
  const Bytes bytes = ReadFile(path);
  ASSERT_GE(bytes.size(), 4u);
  // The first two bytes, read little-endian, must be the first frame header's leading field. With
  // no header blob nothing comes before it, and the total size matches the frames exactly.
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 400);
  EXPECT_EQ(bytes.size(), total);

  vexoplay::CMediaFile reader;
  ASSERT_EQ(reader.Open(path), 1);
  for (size_t i = 0; i < frames.size(); ++i) {
    vexoplay::FrameHeader header;
    Bytes payload;
    // The reader must hand back every frame in order, with the type and full length of the written
    // frame. The payload must be the bytes after the stream header, within a 1 MiB limit per
    // frame.
    ASSERT_EQ(reader.ReadFrame(header, payload, 1 << 20), vexoplay::CMediaFile::FrameRead::kFrame) << "frame " << i;
    EXPECT_EQ(header.frameType, frames[i].type);
    EXPECT_EQ(header.length, frames[i].bytes.size());
    ASSERT_EQ(payload, Bytes(frames[i].bytes.begin() + STREAM_FRAME_HEADER_SIZE, frames[i].bytes.end())) << "frame " << i;
  }
  vexoplay::FrameHeader header;
  Bytes payload;
  // One read past the last frame must report the end rather than an error or another frame.
  EXPECT_EQ(reader.ReadFrame(header, payload, 1 << 20), vexoplay::CMediaFile::FrameRead::kEnd);

  // The video payloads are a sound MPEG-4 stream: ffprobe decodes every frame.
  const std::string m4v = File("video.m4v");
  std::ofstream(m4v, std::ios::binary).write(reinterpret_cast<const char *>(videoStream.data()),
                                             static_cast<std::streamsize>(videoStream.size()));
  // This needs ffprobe on the PATH; without it RunText returns an empty string and the comparison
  // fails. The expected output is the frame count followed by a newline, for example "12\n" for
  // twelve video frames.
  EXPECT_EQ(RunText("ffprobe -v error -f m4v -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                    "-of csv=p=0 " + m4v),
            std::to_string(videoFrames) + "\n");
}

// The blob holds bytes 0 to 259. Only its first 200 bytes go to the file, once, before the first
// frame, and FrameBytesWritten counts frame bytes only.
TEST_F(ClientRecordFile, HeaderBlobGoesOnceInFrontOfTheFirstFrame) {
  const auto &frames = station::test::SimulatorFrames();
  const std::string path = File("blob.mp4");
  client::CMediaFile file;
  Bytes blob(260);
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i);
  file.SetHeaderBlob(blob.data(), blob.size());  // only 200 bytes are kept
  ASSERT_EQ(file.Open(path), 1);
  ASSERT_GT(file.Write(frames[0].bytes.data(), frames[0].bytes.size()), 0);
  ASSERT_GT(file.Write(frames[1].bytes.data(), frames[1].bytes.size()), 0);
  EXPECT_EQ(file.FrameBytesWritten(), frames[0].bytes.size() + frames[1].bytes.size());
  file.Close();
  Bytes expected(blob.begin(), blob.begin() + 200);
  expected.insert(expected.end(), frames[0].bytes.begin(), frames[0].bytes.end());
  expected.insert(expected.end(), frames[1].bytes.begin(), frames[1].bytes.end());
  EXPECT_EQ(ReadFile(path), expected);
}

// A 5000-byte file already exists. Opening it must truncate it to zero. Writes fail with -1 before
// Open and with a null buffer. Open returns 0 and leaves the file closed when the folder does not
// exist.
TEST_F(ClientRecordFile, OpeningTruncatesAndWritesNeedAnOpenFile) {
  const std::string path = File("again.mp4");
  FolderStorage::WriteFile(path, 5000);
  client::CMediaFile file;
  const uint8_t byte = 1;
  EXPECT_EQ(file.Write(&byte, 1), -1);
  ASSERT_EQ(file.Open(path), 1);
  EXPECT_EQ(file.FrameBytesWritten(), 0u);
  EXPECT_EQ(file.Write(nullptr, 1), -1);
  file.Close();
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(file.Open(File("no/such/folder/x.mp4")), 0);
  EXPECT_FALSE(file.IsOpen());
}

// In the file name the window index plus one comes first, then the channel plus one with "CH",
// then the time as yyyyMMddHHmmss. Window 0 and channel 2 at 10:02:30 give
// "01_03CH20261213100230". Snapshot channel 11 gives "12CH".
TEST_F(ClientRecordFile, RecordAndSnapshotPathsWithTheirFolders) {
  const plat::LocalDateTime t{2026, 12, 0, 13, 10, 2, 30, 0};
  std::string path;
  ASSERT_EQ(client::MakeRecordPath(drives_, "Shop", t, false, path, 2, 0), 1);
  EXPECT_EQ(path, root_ + "DVR_Record/Shop/20261213/01_03CH20261213100230.mp4");
  EXPECT_TRUE(client::DirectoryExists(root_ + "DVR_Record/Shop/20261213"));

  ASSERT_EQ(client::MakeClientSnapshotPath(drives_, path, 11, t), 1);
  EXPECT_EQ(path, root_ + "DVR_Record/Image/20261213/12CH20261213100230.bmp");
  EXPECT_TRUE(client::DirectoryExists(root_ + "DVR_Record/Image/20261213"));

  ASSERT_EQ(client::MakeRecordPath(drives_, "Shop", t, true, path, 0, 35), 1);
  // With the fourth argument true the expected date and time fields all read -1. Window 35 gives
  // the prefix "36_".
  EXPECT_EQ(path, root_ + "DVR_Record/Shop/-001-1-1/36_01CH-001-1-1-1-1-1.mp4");

  // Station names from the address book never lead out of the record folder.
  const struct {
    const char *name;
    const char *folder;
  } names[] = {{"../../etc", ".._.._etc"}, {"a/b", "a_b"}, {"..", "_.."}, {".", "_."}, {"", "_"}, {"店铺", "店铺"}};
  for (const auto &n : names) {
    SCOPED_TRACE(n.name);
    ASSERT_EQ(client::MakeRecordPath(drives_, n.name, t, false, path, 0, 0), 1);
    EXPECT_EQ(path, root_ + "DVR_Record/" + n.folder + "/20261213/01_01CH20261213100230.mp4");
  }
}

TEST_F(ClientRecordFile, NoDriveOrAFolderThatCannotBeMadeGivesNoPath) {
  const plat::LocalDateTime t{2026, 12, 0, 13, 10, 2, 30, 0};
  std::string path;
  // A plain file sits where the station folder would go, so the folder cannot be created. The path
  // must then fail without a folder appearing.
  FolderStorage::WriteFile(root_ + "DVR_Record/Blocked", 1);  // a file where the station folder goes
  EXPECT_EQ(client::MakeRecordPath(drives_, "Blocked", t, false, path, 0, 0), 0);
  EXPECT_FALSE(client::DirectoryExists(root_ + "DVR_Record/Blocked"));

  // Turning off the only drive leaves no drive for either kind of path.
  global_.DriveTable[0].bUse = 0;
  EXPECT_EQ(client::MakeRecordPath(drives_, "Shop", t, false, path, 0, 0), 0);
  EXPECT_EQ(client::MakeClientSnapshotPath(drives_, path, 0, t), 0);
}

}  // namespace
