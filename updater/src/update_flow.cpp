/*
 * Runs a two-phase update whose progress lives in a phase file in the program folder, so that each
 * start of the program takes the next step. Run reads that file: the idle and downloading phases
 * fetch a version list for this model from the server. When the list is newer than the installed
 * version, the files it names are downloaded into the update folder and the phase is set to ready.
 * The ready phase stops the station program, copies every update file over the program folder,
 * resets the phase and starts the program again. A download run shares a deadline
 * (runDeadlineTick_, runOver_) and the job's done event and failed flag between RunDownloadPhase,
 * DownloadFile and RunTimeIsUp.
 */
#include "netfresh/update_flow.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "netfresh/download_job.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace netfresh {

namespace fs = std::filesystem;

namespace {

void Log(const std::string &line) { plat::DebugOutput("netfresh: " + line + "\n"); }

// Percent-encodes a path segment, so that a name cannot reach another path of the server or
// break the request line.
std::string EncodeSegment(const std::string &text) {
  // Unreserved bytes pass unchanged; any other byte becomes '%' plus its high and low nibble in
  // uppercase hex. A space (0x20) gives "%20" and '/' gives "%2F", so the whole name stays one
  // segment.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// A name of 1 to 255 bytes with no control byte, DEL or slash of either kind, and not "." or "..",
// can only name an entry directly inside the update folder.
bool PlainFileName(const std::string &name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  return true;
}

bool IsRegularFile(const fs::path &path) {
  std::error_code ec;
  // symlink_status is not followed, so a link counts as not regular even when it points to a
  // regular file; an error also yields false.
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

void RemoveFile(const std::string &path) {
  std::error_code ec;
  // Errors, including a missing file, are ignored.
  fs::remove(path, ec);
}

// Copies source over target without writing into the file that runs: the bytes go to a file
// aside, which then replaces the target's name (a running program or a loaded library keeps its
// old file). The copy keeps the target's permissions, so a replaced program stays runnable; a
// new file gets 0644.
bool ReplaceFile(const std::string &source, const std::string &targetFolder, const std::string &name) {
  const std::string target = targetFolder + "/" + name;
  const std::string aside = targetFolder + "/." + name + ".netfresh-new";
  std::error_code ec;
  // The mode comes from the target entry itself: a missing target or a link gives 0644.
  const fs::file_status old = fs::symlink_status(target, ec);
  const fs::perms mode = fs::is_regular_file(old) ? old.permissions() : fs::perms(0644);
  // copy_file with its default options fails when the destination exists, so an aside file left by
  // an earlier failed copy is removed first.
  fs::remove(aside, ec);
  // A source that is a link or not a file is turned into an error, so nothing is copied from it.
  if (!IsRegularFile(source)) {
    ec = std::make_error_code(std::errc::invalid_argument);
  } else if (fs::copy_file(source, aside, ec)) {
    fs::permissions(aside, mode, ec);
    // Rename replaces the target name in one step, so the target never holds a half-written copy.
    if (!ec) fs::rename(aside, target, ec);
  }
  // Any failure removes the aside file, so no partial copy stays in the program folder.
  if (ec) {
    Log("cannot copy " + source + " to " + target + ": " + ec.message());
    std::error_code ignored;
    fs::remove(aside, ignored);
    return false;
  }
  return true;
}

}  // namespace

std::string UpdateServer() {
  const std::optional<std::string> server = plat::RegGetString(kSettingsKey, kServerValue);
  // A missing or empty registry value falls back to kDefaultServer.
  return server && !server->empty() ? *server : kDefaultServer;
}

// A missing file gives an empty string. At most 4096 bytes are read up to the first newline, and a
// final CR is dropped, so CRLF files read the same.
std::string ReadFirstLine(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  char c;
  while (line.size() < 4096 && in.get(c) && c != '\n') line.push_back(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Works like atoi with clamping: it skips leading spaces, takes an optional sign, then digits up
// to the first non-digit. Text with no digits gives 0, and "3 x" gives 3.
int LeadingNumber(const std::string &text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) {
      // For a negative number the magnitude is set to 2147483648, which the negation below turns
      // into INT_MIN; "-99999999999" thus gives INT_MIN and "99999999999" gives INT_MAX.
      value = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
      break;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

// The first line is the newest version; every later non-empty line is a file name. *list is
// written only on success, so a refused list leaves it untouched. An empty text is accepted with
// no files.
bool ParseVersionList(const std::string &text, VersionList *list, std::string *refused) {
  VersionList out;
  std::istringstream in(text);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      out.newest = LeadingNumber(line);
      first = false;
      continue;
    }
    if (line.empty()) continue;
    // One bad line refuses the whole list, and so does a name beyond the first kMaxListedFiles.
    if (!PlainFileName(line) || stationfiles::IsKeptFile(line) || out.files.size() == kMaxListedFiles) {
      if (refused) *refused = line;
      return false;
    }
    out.files.push_back(line);
  }
  *list = std::move(out);
  return true;
}

std::string FormatSize(uint64_t bytes) {
  char text[64];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%d b", static_cast<int>(bytes));
  } else if (bytes < 1048576) {
    std::snprintf(text, sizeof text, "%.2f K", bytes / 1024.0);
  } else if (bytes < 1073741824) {
    std::snprintf(text, sizeof text, "%.2f M", bytes / 1048576.0);
  } else {
    std::snprintf(text, sizeof text, "%.2f G", bytes / 1073741824.0);
  }
  return text;
}

UpdateFlow::UpdateFlow(UpdateSettings settings, UpdateUi &ui) : settings_(std::move(settings)), ui_(ui) {
  while (settings_.folder.size() > 1 && settings_.folder.back() == '/') settings_.folder.pop_back();
  if (settings_.server.empty() || settings_.server.back() != '/') settings_.server.push_back('/');
}

std::string UpdateFlow::File(const std::string &name) const { return settings_.folder + "/" + name; }

std::string UpdateFlow::UpdateFile(const std::string &name) const {
  return settings_.folder + "/" + kUpdateFolder + "/" + name;
}

std::string UpdateFlow::ServerUrl(const std::string &model, const std::string &name) const {
  return settings_.server + "update/" + EncodeSegment(model) + "/250/" + EncodeSegment(name);
}

void UpdateFlow::WritePhase(int phase) {
  // The phase is written as decimal text, which Run reads back through ReadFirstLine and
  // LeadingNumber; a failed write is only logged.
  std::ofstream out(File(kPhaseFile), std::ios::binary | std::ios::trunc);
  out << phase;
  if (!out.flush()) Log("cannot write " + File(kPhaseFile));
}

void UpdateFlow::Run() {
  // A missing or empty phase file reads as 0; any value other than the three phases does nothing.
  switch (LeadingNumber(ReadFirstLine(File(kPhaseFile)))) {
    case kPhaseIdle:
    case kPhaseDownloading: RunDownloadPhase(); break;
    case kPhaseReady: RunApplyPhase(); break;
    default: break;
  }
}

// Starts one download job and blocks until it ends; success is read from downloadFailed_, which
// the job sets.
bool UpdateFlow::DownloadFile(const std::string &url, const std::string &file, int64_t maxBytes, bool *refused) {
  CDownLoadHttp job;
  job.Owner = settings_.owner;
  job.Url = url;
  job.TargetFile = file;
  job.MaxBytes = maxBytes;
  job.KeepFreeBytes = settings_.keepFreeBytes;
  job.HasRunDeadline = true;  // set when the download phase starts, the only one that downloads
  job.RunDeadlineTick = runDeadlineTick_;
  job.DownloadDone = &downloadDone_;
  job.DownloadFailed = &downloadFailed_;
  StartDownload(job);
  downloadDone_.Wait();
  // Joining before reading Refused ensures the job thread has finished writing it.
  job.ThreadHandle.Join();  // Refused is read below
  if (refused) *refused = job.Refused;
  return !downloadFailed_.load();
}

// Subtracting and casting to a signed 32-bit value keeps the comparison right across a tick wrap:
// with the deadline at 5 and the tick at 0xFFFFFFFB, the difference is 10, so time is not up.
// runOver_ latches, so the message is logged once per run.
bool UpdateFlow::RunTimeIsUp() {
  if (runOver_) return true;
  if (static_cast<int32_t>(runDeadlineTick_ - plat::TickCount()) > 0) return false;
  Log("the download run is not over within " + std::to_string(settings_.runDeadlineMs) + " ms; it stops");
  runOver_ = true;
  return true;
}

void UpdateFlow::EmptyUpdateFolder() {
  const std::string folder = File(kUpdateFolder);
  std::error_code ec;
  std::vector<std::string> files;
  // Names are collected first and removed after the iteration; links are removed themselves, and
  // folders and the list file stay.
  for (const auto &entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename() != kListFile && !fs::is_directory(fs::symlink_status(entry.path(), ec)))
      files.push_back(entry.path().string());
  }
  for (const std::string &path : files) RemoveFile(path);
}

void UpdateFlow::RunDownloadPhase() {
  // The phase is written before anything else, so a run cut short starts the download phase again
  // on the next start.
  WritePhase(kPhaseDownloading);
  // The deadline must be set before the first DownloadFile, whose job reads it.
  runDeadlineTick_ = plat::TickCount() + settings_.runDeadlineMs;
  runOver_ = false;
  const std::string folder = File(kUpdateFolder);
  std::error_code ec;
  // A folder is created only when nothing is there; a file or link in its place fails the check
  // below.
  if (!fs::exists(fs::symlink_status(folder, ec))) fs::create_directory(folder, ec);
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) {
    Log(folder + " is not a folder of its own; nothing is fetched");
    return;
  }

  const int installed = LeadingNumber(ReadFirstLine(File(kVersionFile)));
  const std::string model = ReadFirstLine(File(kModelFile));
  if (model.empty()) {
    Log("no model name in " + File(kModelFile));
    return;
  }

  const std::string listPath = UpdateFile(kListFile);
  // An old list is removed first so that a failed fetch cannot leave it behind to be parsed.
  RemoveFile(listPath);
  ui_.SetStatusText("Download:" + listPath);
  if (!DownloadFile(ServerUrl(model, kListFile), listPath, kMaxListBytes)) {
    Log("version list not fetched");
    RemoveFile(listPath);
    return;
  }
  std::string text;
  {
    std::ifstream in(listPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
  }
  VersionList list;
  std::string refused;
  if (!ParseVersionList(text, &list, &refused)) {
    Log("version list refused: \"" + refused + "\" is not a file name of the update folder");
    RemoveFile(listPath);
    return;
  }
  // With nothing newer, the phase stays downloading and the next start checks again.
  if (installed >= list.newest) {
    plat::Sleep(200);
    RemoveFile(listPath);
    return;
  }

  // Only the files of this list may be in the folder when the phase file says 2: the apply run
  // copies all of them, and an older or broken file left from an earlier run must not go with
  // them.
  EmptyUpdateFolder();

  bool allFetched = true;
  // Each file may take the smaller of kMaxFileBytes and what is left of the budget. With 10 MB in
  // all and a first file of 4 MB, the next file may take 6 MB.
  int64_t budget = settings_.maxTotalBytes;  // what this run may still fetch
  for (const std::string &name : list.files) {
    ui_.SetStatusText("Download:" + name);
    const std::string target = UpdateFile(name);
    bool fetched = false;
    bool refused = false;
    bool late = false;
    // The attempts stop on success, on a refusal (another try brings the same length), after
    // kDownloadTries tries, or at the deadline. late is evaluated only while the first conditions
    // still allow a try.
    for (int attempt = 0; attempt < kDownloadTries && !fetched && !refused && !(late = RunTimeIsUp()); ++attempt) {
      RemoveFile(target);  // each try starts from an empty file: no tail of a longer try stays
      fetched = DownloadFile(ServerUrl(model, name), target, std::min(kMaxFileBytes, budget), &refused);
    }
    if (!fetched) {
      Log(name + (refused ? std::string(" refused for its length")
                  : late  ? std::string(" not fetched before the run's deadline")
                          : " not fetched after " + std::to_string(kDownloadTries) + " tries") +
          "; the update waits for the next run");
      allFetched = false;
      break;
    }
    const uintmax_t size = fs::file_size(target, ec);
    // An unreadable size spends the whole budget, so any later file has a limit of 0.
    budget = ec ? 0 : budget - static_cast<int64_t>(size);
  }
  // The list is removed in both outcomes.
  RemoveFile(listPath);
  if (allFetched) {
    WritePhase(kPhaseReady);
  } else {
    // Nothing of a failed run stays: its files would only take room until the next run empties
    // the folder.
    EmptyUpdateFolder();
  }
}

bool UpdateFlow::CopyUpdateFiles() {
  const std::string folder = File(kUpdateFolder);
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) {
    Log(folder + " is not a folder of its own; nothing is copied");
    return false;
  }
  std::vector<std::string> names;
  // Only regular files are copied.
  for (const auto &entry : fs::directory_iterator(folder, ec))
    if (IsRegularFile(entry.path())) names.push_back(entry.path().filename().string());
  // An error while listing drops the whole copy before any file is replaced.
  if (ec) return false;
  // Sorting fixes the order; a failed file stops the copy, and the files before it stay replaced.
  std::sort(names.begin(), names.end());
  for (const std::string &name : names)
    if (!ReplaceFile(folder + "/" + name, settings_.folder, name)) return false;
  return true;
}

void UpdateFlow::RunApplyPhase() {
  // The station program is asked to end with SIGTERM, given a second, and if it still runs the
  // user is asked to close it, since its files are about to be replaced.
  ui_.SetStatusText("Update System Now!");
  const std::string station = File(plat::LinuxProgramName(kStationProgram));
  if (const pid_t pid = plat::FindProcessByProgram(station); pid > 0) {
    if (::kill(pid, SIGTERM) != 0) Log("cannot stop " + station + ": " + std::strerror(errno));
  }
  plat::Sleep(1000);
  if (plat::FindProcessByProgram(station) > 0) ui_.ShowMessage("请手动关闭Castora.exe", "OnLine Update");

  if (CopyUpdateFiles()) {
    WritePhase(kPhaseIdle);
    ui_.ShowMessage("Update System OK!", "Update System");
  } else {
    // The phase stays 2, so the next start tries the whole copy again.
    Log("copying the update stopped at a failed file");
    ui_.ShowMessage("Update System Failed!", "Update System");
  }
  // The program is started again whether or not the copy succeeded.
  const pid_t started = plat::StartProgram(station);
  // A negative return carries the negated error number.
  if (started < 0) Log("cannot start " + station + ": " + std::strerror(-started));
}

}  // namespace netfresh
