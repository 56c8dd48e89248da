// The station over the bare library: the station program (castora) and capture_host on the same
// simulated channels (16, CIF, main stream every picture, the noise reduction of the station's
// default quality level in both, the station's date and time text on),
// recording off and on, side by side in one run. Both run as children of this program; the CPU
// of each is read from /proc/<pid>/stat over the same window after the same warm-up, and per
// thread from /proc/<pid>/task/*/stat, grouped by thread name, which says where the station's
// extra CPU goes (the preview thread, the window's painting on the main thread, the record
// writer, the network threads, ...).
//
// The station runs from a scratch program folder of its own (a link to the built program, links
// to the libraries and data folders beside it, its own settings file and record drive), under Qt's
// offscreen platform, and ends in order on SIGTERM as a user's log-out ends it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "bench.h"
#include "station_drive.h"
#include "platform/system.h"
#include "station/core/config_file.h"
#include "station/core/record_storage.h"
#include "station/core/station_config.h"

namespace {

namespace fs = std::filesystem;
using namespace station;

// CPU seconds of a process and of its threads by name (threads of one name summed).
struct CpuSample {
  double process = 0;
  std::map<std::string, double> threads;
};

// utime + stime of a /proc stat line, in seconds; the name between the parentheses.
bool ParseStat(const std::string &line, std::string &name, double &seconds) {
  const size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) stime = std::atof(field.c_str());
  }
  seconds = (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return true;
}

CpuSample Sample(pid_t pid) {
  CpuSample s;
  const std::string root = "/proc/" + std::to_string(pid);
  std::string line, name;
  double seconds = 0;
  if (std::ifstream in(root + "/stat"); std::getline(in, line) && ParseStat(line, name, seconds)) s.process = seconds;
  std::error_code error;
  for (const auto &task : fs::directory_iterator(root + "/task", error)) {
    std::ifstream in(task.path() / "stat");
    if (std::getline(in, line) && ParseStat(line, name, seconds)) s.threads[name] += seconds;
  }
  return s;
}

// A child running command (a shell line that ends by exec'ing the program, so that the child is
// the program), its output to a file; -1 when it could not start.
pid_t Start(const std::string &command, const std::string &output) {
  const pid_t child = fork();
  if (child == 0) {
    const std::string redirected = command + " >'" + output + "' 2>&1";
    execl("/bin/sh", "sh", "-c", redirected.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  return child;
}

// Still running (false once it ended; then it is reaped).
bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// Ends a running child with SIGTERM (then SIGKILL after 60 s) and reaps it. True when it exited by itself.
bool Stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 600; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

struct Measured {
  bool ok = false;
  double cpuSeconds = 0, wallSeconds = 0;
  std::map<std::string, double> threads;  // CPU seconds over the window, by thread name
  std::string output;
};

// Runs command, lets it warm up, measures it over the window from outside, then ends it.
Measured Measure(const std::string &command, const std::string &output, double warmup, double window) {
  Measured m;
  const pid_t pid = Start(command, output);
  if (pid <= 0) return m;
  std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
  const CpuSample before = Sample(pid);
  const double wall = bench::WallSeconds();
  std::this_thread::sleep_for(std::chrono::duration<double>(window));
  const CpuSample after = Sample(pid);
  m.wallSeconds = bench::WallSeconds() - wall;
  const bool alive = Running(pid);
  if (alive) Stop(pid);
  std::ifstream in(output);
  m.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!alive) return m;
  m.ok = true;
  m.cpuSeconds = after.process - before.process;
  for (const auto &[name, seconds] : after.threads) {
    auto it = before.threads.find(name);
    m.threads[name] = seconds - (it == before.threads.end() ? 0 : it->second);
  }
  return m;
}

// The station's scratch program folder: the program itself as a hard link (so that it finds
// its folder here), links to the libraries, programs and data folders beside it, copies of the
// other files, and its own settings.
bool PrepareStationFolder(const std::string &programs, const std::string &folder, const std::string &drive,
                          bool record, bool osd, std::string &why) {
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder, error);
  for (const auto &entry : fs::directory_iterator(programs, error)) {
    const fs::path target = fs::path(folder) / entry.path().filename();
    if (entry.path().filename() == "castora") {
      fs::create_hard_link(entry.path(), target, error);
      if (error) fs::copy_file(entry.path(), target, error);
      if (error) {
        why = "the station program could not be placed in " + folder + ": " + error.message();
        return false;
      }
    } else if (entry.path().filename() != "config.dat" && entry.path().filename() != kRecordFoldersFileName &&
               entry.path().filename() != "station.db") {
      // Libraries, programs and data folders are linked; other files are copied, so that
      // nothing the station writes in its folder reaches the program folder's own files.
      const auto mode = fs::status(entry.path(), error).permissions();
      const bool executable = (mode & fs::perms::owner_exec) != fs::perms::none;
      if (entry.is_directory(error) || executable)
        fs::create_symlink(entry.path(), target, error);
      else
        fs::copy_file(entry.path(), target, error);
    }
  }
  std::ofstream(folder + "/" + kRecordFoldersFileName) << drive << "\n";
  plat::OverrideProgramFolder(folder);
  StationConfig config{};
  SetDefaultConfig(config, 1033);
  config.global.bFirstStart = 0;
  config.global.qwMinFree = 0;
  config.global.nLivePort = 0;      // any free port: the live server listens as it would, on no fixed port
  config.global.nPlaybackPort = 0;
  config.global.bWebService = 0;
  for (auto &channel : config.channels) {
    channel.nRecordFrameRate = 25;  // every picture, as capture_host asks
    channel.bRecordOn = record ? 1 : 0;
    channel.bDateTimeOsd = osd ? 1 : 0;
  }
  {
    RecordStorage storage(config);
    bench::RecordOnlyOn(config, storage, drive);
  }
  const bool saved = SaveStationConfig(config);
  plat::OverrideProgramFolder("");
  if (!saved) why = "the settings file could not be written";
  return saved;
}

std::string Ratio(double a, double b) { return b > 0 ? bench::Fixed(a / b, 2) + "x" : std::string("-"); }

}  // namespace

VEXO_BENCH_LINE(StationOverLibrary, 33) {
  const double warmup = options.quick ? 4 : 6;
  const double window = options.quick ? 3 : 10;
  bench::Table &t = report.Add(
      "The station over the bare library (16 simulated channels, CIF, main stream every picture when recording; " +
          bench::Fixed(window, 0) + " s measured after " + bench::Fixed(warmup, 0) + " s)",
      {"what", "CPU ms per channel-second", "vs capture_host", "cores busy", "without the USB reading threads",
       "vs capture_host without them"});
  t.Note("anchor: capture_host on the same channels with the same streams consumed and the same noise reduction");
  const std::string station = options.programFolder + "/castora";
  const std::string host = options.programFolder + "/capture_host";
  if (access(station.c_str(), X_OK) != 0 || access(host.c_str(), X_OK) != 0) {
    t.Note("castora or capture_host is not built beside the benchmark");
    return;
  }
  // The drive table keeps roots of at most 31 bytes: the record drive gets a short path.
  char driveTemplate[] = "/tmp/vexo-st-XXXXXX";
  if (!::mkdtemp(driveTemplate)) {
    t.Note("no scratch folder for the record drive");
    return;
  }
  const std::string drive = std::string(driveTemplate) + "/";
  const std::string folder = options.workFolder + "/station";
  constexpr int kChannels = 16;
  const std::string simulator = "VEXO_USBFLIB=libdevsim.so VEXO_DEVSIM=2x8 ";
  // The station: offscreen windows, its lock and desktop files in the scratch folder.
  const std::string stationCommand = "cd '" + folder + "' && " + simulator + "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" +
                                     folder + "' XDG_CONFIG_HOME='" + folder + "' exec ./castora";
  // Like with like: capture_host asks the library for the noise reduction the station's settings
  // ask for on every channel (its quality level), which the bare library leaves off.
  StationConfig defaults{};
  SetDefaultConfig(defaults, 1033);
  const int qualityLevel = defaults.channels[0].nQualityLevel;
  const std::string hostCommand = "cd '" + options.programFolder + "' && " + simulator + "exec ./capture_host --seconds " +
                                  bench::Fixed(warmup + window + 30, 0) + " --warmup 1 --quality-level " +
                                  std::to_string(qualityLevel);

  struct Row {
    std::string name;
    Measured m;
  };
  std::vector<Row> rows;
  auto station_run = [&](const std::string &name, bool record, bool osd) {
    std::string why;
    if (!PrepareStationFolder(options.programFolder, folder, drive, record, osd, why)) {
      t.Note(name + ": " + why);
      return;
    }
    rows.push_back({name, Measure(stationCommand, options.workFolder + "/station.log", warmup, window)});
  };
  auto host_run = [&](const std::string &name, const char *streams) {
    rows.push_back({name, Measure(hostCommand + " --streams " + streams, options.workFolder + "/host.log", warmup, window)});
  };
  auto perChannel = [&](const Measured &m) { return m.cpuSeconds * 1000 / m.wallSeconds / kChannels; };
  // The USB reading threads run the simulator's producer too; what they cost swings with the
  // machine's load by more than the station adds, so the rows are also given without them.
  auto withoutUsb = [&](const Measured &m) {
    double usb = 0;
    for (const auto &[name, seconds] : m.threads)
      if (name.rfind("vexo-usb", 0) == 0) usb += seconds;
    return (m.cpuSeconds - usb) * 1000 / m.wallSeconds / kChannels;
  };

  host_run("capture_host, no stream consumed", "none");
  station_run("station, recording off", false, true);
  station_run("station, recording off, no date and time text", false, false);
  host_run("capture_host, main stream", "main");
  station_run("station, recording every channel", true, true);

  const Measured *base = nullptr;
  for (const Row &row : rows) {
    if (row.name.rfind("capture_host", 0) == 0) base = &row.m;
    if (!row.m.ok) {
      t.Row({row.name, "-", "-", "-", "-", "-"});
      t.Note(row.name + " did not run to the end of the window: " +
             row.m.output.substr(row.m.output.size() > 300 ? row.m.output.size() - 300 : 0));
      continue;
    }
    const bool compared = base && base->ok;
    t.Row({row.name, bench::Fixed(perChannel(row.m), 1), compared ? Ratio(perChannel(row.m), perChannel(*base)) : "-",
           bench::Fixed(row.m.cpuSeconds / row.m.wallSeconds, 2), bench::Fixed(withoutUsb(row.m), 1),
           compared ? Ratio(withoutUsb(row.m), withoutUsb(*base)) : "-"});
  }
  t.Note("each station row is compared with the capture_host row above it (the same streams consumed, the same noise "
         "reduction: quality level " + std::to_string(qualityLevel) + " on every channel, the station's default); CPU from "
         "/proc/<pid>/stat of each child over the window, the simulator (inside both processes) included");
  t.Note("goal: the station within 1.3x of the bare library on the same channels, recording off and on");

  // Where the CPU goes: by thread name, ms per second over the window.
  bench::Table &threads = report.Add("Where the station's CPU goes: CPU ms per second by thread name (threads of one "
                                     "name summed; the station's own threads run as \"castora\" unless named)",
                                     [&] {
                                       std::vector<std::string> columns{"thread"};
                                       for (const Row &row : rows) columns.push_back(row.name);
                                       return columns;
                                     }());
  std::map<std::string, double> total;
  for (const Row &row : rows)
    for (const auto &[name, seconds] : row.m.threads) total[name] = std::max(total[name], seconds / row.m.wallSeconds);
  std::vector<std::pair<double, std::string>> order;
  for (const auto &[name, perSecond] : total) order.push_back({-perSecond, name});
  std::sort(order.begin(), order.end());
  for (const auto &[negative, name] : order) {
    if (-negative * 1000 < 1) continue;  // below 1 ms/s in every run
    std::vector<std::string> cells{name};
    for (const Row &row : rows) {
      auto it = row.m.threads.find(name);
      cells.push_back(row.m.ok && it != row.m.threads.end() ? bench::Fixed(it->second * 1000 / row.m.wallSeconds, 1) : "-");
    }
    threads.Row(cells);
  }
  threads.Note("threads below 1 ms/s in every run are left out; capture_host's main thread is \"capture_host\"");
  std::error_code ignored;
  fs::remove_all(driveTemplate, ignored);
  fs::remove_all(folder, ignored);
}
