// The update flow: each start of the updater runs one phase, chosen by the phase file. The
// download phase fetches the files of a newer version into the folder "update"; the apply phase
// stops the station, copies those files over the program folder and starts the station again.
//
// Threads: Run is called on the update thread and blocks for the whole phase; it starts one
// download job at a time and waits for it. The UI hooks are called on that thread too (the
// dialog hands them to its own thread). Download jobs post their messages to `owner`.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "platform/window_handles.h"
#include "stationfiles/station_files.h"

namespace netfresh {

inline constexpr const char *kVersionFile = stationfiles::kBuildNumber;
inline constexpr const char *kModelFile = stationfiles::kUpdateModel;
inline constexpr const char *kPhaseFile = stationfiles::kUpdatePhase;
inline constexpr const char *kUpdateFolder = "update";
inline constexpr const char *kListFile = "250.dll";
inline constexpr const char *kStationProgram = "Castora.exe";  // through the platform's name mapping

enum Phase { kPhaseIdle = 0, kPhaseDownloading = 1, kPhaseReady = 2 };

// The largest version list and update file taken from the server, and the most names a list may
// give.
inline constexpr int64_t kMaxListBytes = 64 * 1024;
inline constexpr int64_t kMaxFileBytes = 256 * 1024 * 1024;
inline constexpr size_t kMaxListedFiles = 1000;
inline constexpr int kDownloadTries = 3;
// The most bytes one download run fetches in all, and what must stay free on the program
// folder's drive after each file.
inline constexpr int64_t kMaxUpdateBytes = 512 * 1024 * 1024;
inline constexpr int64_t kKeepFreeBytes = 64 * 1024 * 1024;
// A download run (the list and every file, tries included) ends by this time on the process
// clock: each file's own deadlines allow a list of 1000 slow files to run for days.
inline constexpr uint32_t kRunDeadlineMs = 30 * 60 * 1000;


// What the flow shows; called on the update thread.
class UpdateUi {
 public:
  virtual ~UpdateUi() = default;
  virtual void SetStatusText(const std::string &text) = 0;
  // Shows a message box and returns once the user answered it.
  virtual void ShowMessage(const std::string &text, const std::string &caption) = 0;
};

struct UpdateSettings {
  std::string folder;  // the program folder
  std::string server;  // "http://host[:port]/": the update server's root
  plat::WindowHandle owner = nullptr;  // receives the download jobs' messages
  int64_t maxTotalBytes = kMaxUpdateBytes;
  int64_t keepFreeBytes = kKeepFreeBytes;
  uint32_t runDeadlineMs = kRunDeadlineMs;
};

class UpdateFlow {
 public:
  UpdateFlow(UpdateSettings settings, UpdateUi &ui);

  // Reads the phase file and runs the phase it names (0 or 1: download, 2: apply).
  void Run();
  void RunDownloadPhase();
  void RunApplyPhase();
  // One download into file; true when the whole body arrived. *refused (may be null) tells a
  // body refused for its length, which another try cannot mend.
  bool DownloadFile(const std::string &url, const std::string &file, int64_t maxBytes, bool *refused = nullptr);

 private:
  std::string File(const std::string &name) const;
  std::string UpdateFile(const std::string &name) const;
  std::string ServerUrl(const std::string &model, const std::string &name) const;
  void WritePhase(int phase);
  // Removes the regular files of the update folder but the version list.
  void EmptyUpdateFolder();
  bool CopyUpdateFiles();

  UpdateSettings settings_;
  UpdateUi &ui_;
  // True once the download run's deadline has passed (logged once).
  bool RunTimeIsUp();

  plat::Event downloadDone_;
  uint32_t runDeadlineTick_ = 0;
  bool runOver_ = false;
  std::atomic<bool> downloadFailed_{false};
};

// The update server's root: the string value "UpdateServer" under the registry key kSettingsKey,
// else kDefaultServer.
inline constexpr const char *kSettingsKey = "Software\\Local AppWizard-Generated Applications\\Netfresh";
inline constexpr const char *kServerValue = "UpdateServer";
inline constexpr const char *kDefaultServer = "http://update.castora.example/";
std::string UpdateServer();

// The first line of a file (up to its first line end, a CR before it dropped); empty when the
// file is missing.
std::string ReadFirstLine(const std::string &path);
// The leading decimal number of text as atoi reads it, held to the int range.
int LeadingNumber(const std::string &text);
// The version list: the newest version and the file names of its further non-empty lines.
// False when a name is not a plain file name of the update folder (a folder part, "." or "..",
// a control character, longer than 255 bytes), is a file the station keeps (stationfiles::kKeptFiles), or there are more
// than kMaxListedFiles names.
struct VersionList {
  int newest = 0;
  std::vector<std::string> files;
};
bool ParseVersionList(const std::string &text, VersionList *list, std::string *refused = nullptr);
// "%d b", "%.2f K", "%.2f M", "%.2f G" of a byte count.
std::string FormatSize(uint64_t bytes);

}  // namespace netfresh
