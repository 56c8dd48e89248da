// The folder package and the single-file player. A folder package is a flat stream image of a
// project folder (little-endian, value forms of autorun/values.h):
//
//   u32 F, then F times: string folder name, the folder package of that sub-folder
//   u32 N, then N times: string file name, u32 byte count n, the file's n bytes
//
// Names are bare names; there are no times or attributes. The single-file player is a copy of the
// program whose OriginalFilename is blank, followed by the package of the project folder (without
// the top-level player) and by the package's start as i32 (the length of the program part).
//
// User-interface thread; nothing here keeps state but the extraction's folder, which lives until
// RemoveExtractedFolder at exit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "autorun/stream.h"

namespace autorun {

enum FolderPackageError {
  kErrCreateUnpackFolder = 101,  // a sub-folder could not be made (with its path)
  kErrReadPlayerPackage = 103,   // the player's copy could not be read or unpacked (with its path)
  kErrWriteSingleFilePlayer = 5301,
  kErrCreateExtractFolder = 5507,
  kErrCopyPlayer = 5508,
};

// Packages nest at most this deep; deeper data is refused instead of running out of stack.
inline constexpr int kMaxPackageDepth = 200;

// The Linux name of the player program inside a project folder ("autorun.exe" on the disc).
std::string PlayerFileName();

// Told the byte count of each file once it is packed; returning false stops the packing (the
// packer then gives false, as for a failure).
using PackProgress = std::function<bool(uint64_t bytes)>;

// Appends the folder package of folder at the stream's position. A top-level file named exactly
// PlayerFileName() is left out unless withPlayer; deeper levels keep everything. Entries are
// sorted by name. Links to files are packed as the files they point to; links to folders and
// entries that are neither files nor folders are left out. False (the stream then holds an
// incomplete package) when a file cannot be read, is 4 GiB or larger, or a write fails.
bool PackFolder(Stream *stream, const std::string &folder, bool withPlayer, const PackProgress &progress = {});

// Recreates the package's sub-folders and files inside the existing folder. Every count and length
// is checked against the bytes that remain before it is used; a name must be a bare name (not
// empty, ".", ".." or holding '/' or a zero byte); no link is followed, so nothing is written
// outside folder. A sub-folder that cannot be made is shown (ShowPathError 101) and gives false; a
// file that cannot be made or filled ends the unpacking with false silently. A read past the end, a
// lying count, a bad name or too deep nesting throws StreamError. What was written so far stays.
bool UnpackFolder(Stream *stream, const std::string &folder);

// The names of the sub-folders (foldersWanted) or of the files of a folder, sorted; the top-level
// player left out of the files unless withPlayer. Nothing for a folder that cannot be listed.
void ListFolder(const std::string &folder, bool foldersWanted, bool withPlayer, std::vector<std::string> &list);
// Deletes the folder with everything in it, links themselves but never what they point to.
// Failures are silent.
void DeleteFolderTree(const std::string &folder);
// True when the folder does not exist or holds nothing.
bool IsFolderEmpty(const std::string &folder);
// The system's folder for temporary files ($TMPDIR, else /tmp), without a trailing '/'.
std::string GetTempFolder();

// Writes the single-file player `target`: the player program, the package of projectDir without
// its top-level player, the program part's length as i32; then blanks the copy's OriginalFilename
// (15 blanks) and gives it the player's permissions. A failed copy of the player is shown
// (ShowLastError 5301) and gives false, as does a target that is the player itself ("Text file
// busy"); a failed package gives false without a message and leaves
// the partly written file. Throws ExeError when the OriginalFilename cannot be rewritten.
bool WriteSingleFilePlayer(const std::string &player, const std::string &projectDir, const std::string &target,
                           const PackProgress &progress = {});

// Unpacks the single-file player `program` into a new private temporary folder
// (GetTempFolder()/CantivaXXXXXX, made with mkdtemp, only its owner may enter it): copies the
// program there as PlayerFileName(), reads the package's start from the copy's last 4 bytes and
// unpacks the package, which must lie between that start and those 4 bytes. Returns the folder, or
// empty on failure: the folder cannot be made (ShowLastError 5507), the program cannot be copied
// (5508), the copy cannot be read or its package is refused (ShowPathError 103 with the copy's
// path). The folder made is remembered for RemoveExtractedFolder, also when the extraction failed.
std::string ExtractPlayerToTemp(const std::string &program);
// The folder the extraction made, empty when none.
std::string ExtractedFolder();
// Deletes the folder the extraction made (program exit); never anything else.
void RemoveExtractedFolder();

}  // namespace autorun
