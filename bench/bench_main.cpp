// vexo_bench: runs the registered benchmark lines and prints their tables.
//
//   vexo_bench [--quick] [--only NAME[,NAME...]] [--list]
//   vexo_bench --encode-file WxH FRAMES INPUT OUTPUT   (the Encoding line's child)
//   vexo_bench --play-file FILE SECONDS [PORTS]        (the Playback and PlaybackPanes lines' child)
//
// Meant for the optimised build without sanitizers (scripts/bench.sh builds and runs it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "bench.h"
#include "platform/system.h"

namespace bench {
namespace {

// Runs every benchmark line registered through RegisterLine, or only those named with --only,
// ordered by their order number and then by name. For each line it prints the report tables as
// Markdown, followed by the load average taken before and after that line. Lines() keeps the
// registry in a function-local static, so registrations made during static initialisation in other
// files find it already constructed. Each line gets a fresh Report and the shared Options, whose
// workFolder is one mkdtemp folder removed after all lines. The helpers time with clock_gettime
// and run shell commands through fork and /bin/sh, taking each command's CPU time from wait4 of
// that child alone.
struct Line {
  std::string name;
  int order;
  LineFunction run;
};

std::vector<Line> &Lines() {
  static std::vector<Line> lines;
  return lines;
}

}  // namespace

// Returns true in every case; the value exists to initialise the static bool in VEXO_BENCH_LINE,
// which is what makes this run at start-up.
bool RegisterLine(const char *name, int order, LineFunction run) {
  Lines().push_back({name, order, run});
  return true;
}

// The returned reference points into tables_, so a later Add may reallocate the vector; a line
// should fill one table before adding the next.
Table &Report::Add(std::string title, std::vector<std::string> columns) {
  tables_.emplace_back(std::move(title), std::move(columns));
  return tables_.back();
}

// Pads each cell to the widest entry of its column, header included. For example, columns
// {"mode","pictures/s"} with the row {"blend","1234.5"} give widths 5 and 10 and the rule line
// |-------|------------|.
std::string Table::Render() const {
  std::vector<size_t> widths(columns_.size(), 0);
  auto measure = [&](const std::vector<std::string> &cells) {
    for (size_t i = 0; i < cells.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], cells[i].size());
  };
  measure(columns_);
  for (const auto &row : rows_) measure(row);
  auto line = [&](const std::vector<std::string> &cells) {
    std::string out = "|";
    for (size_t i = 0; i < widths.size(); ++i) {
      const std::string cell = i < cells.size() ? cells[i] : "";
      // The subtraction cannot go negative, because measure already counted every cell printed
      // here.
      out += " " + cell + std::string(widths[i] - cell.size(), ' ') + " |";
    }
    return out + "\n";
  };
  std::string out = "### " + title_ + "\n\n" + line(columns_) + "|";
  for (size_t width : widths) out += std::string(width + 2, '-') + "|";
  out += "\n";
  for (const auto &row : rows_) out += line(row);
  // The blank line and the "- " notes appear only when the table has notes.
  if (!notes_.empty()) out += "\n";
  for (const auto &note : notes_) out += "- " + note + "\n";
  return out;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  // %.*f takes the decimals from the arguments, so Fixed(1234.5, 1) gives "1234.5" and
  // Fixed(2.345, 0) gives "2".
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

static double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  // Whole seconds plus nanoseconds over 1e9; for example, 3 s and 250000000 ns give 3.25.
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ThreadCpuSeconds() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }
double ProcessCpuSeconds() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }
double WallSeconds() { return Seconds(CLOCK_MONOTONIC); }

namespace {

double CpuSecondsOf(const rusage &usage) {
  // Adds user and system time, with microseconds over 1e6; for example, 1 s 500000 us plus 0 s
  // 250000 us gives 1.75.
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reaps child and fills the result's status and CPU from wait4 of that one child.
void Reap(pid_t child, CommandResult &result) {
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) == child) {
    // A child ended by a signal reports -1, the same as the default left when wait4 does not
    // return this child.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.cpuSeconds = CpuSecondsOf(usage);
  }
}

// Forks /bin/sh -c command with its output and error on fd; the child's pid, -1 when none.
pid_t StartShell(const std::string &command, int fd, int closeInChild) {
  const pid_t child = fork();
  // In the child, fd becomes both standard output and error and the original descriptor is closed;
  // closeInChild lets RunCommand close its read end of the pipe here too.
  if (child == 0) {
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
    if (closeInChild >= 0) close(closeInChild);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    // Reached only when execl fails; _exit skips the atexit handlers and stdio buffers the child
    // inherited from the parent.
    _exit(127);
  }
  return child;
}

}  // namespace

std::vector<CommandResult> RunCommandsTogether(const std::vector<std::string> &commands) {
  std::vector<CommandResult> results(commands.size());
  std::vector<pid_t> children(commands.size(), -1);
  std::vector<FILE *> outputs(commands.size(), nullptr);
  // Every child is started before any is reaped, so they run at once. A temporary file that cannot
  // be made leaves that command with status -1 and no output.
  for (size_t i = 0; i < commands.size(); ++i) {
    outputs[i] = std::tmpfile();
    if (outputs[i]) children[i] = StartShell(commands[i], fileno(outputs[i]), -1);
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    if (children[i] > 0) Reap(children[i], results[i]);
    if (!outputs[i]) continue;
    // The child wrote through a descriptor that shares this file's offset, so the stream is
    // rewound before its output is read.
    std::rewind(outputs[i]);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, outputs[i])) > 0) results[i].output.append(buffer, n);
    std::fclose(outputs[i]);
  }
  return results;
}

CommandResult RunCommand(const std::string &command) {
  CommandResult result;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return result;
  const pid_t child = StartShell(command, pipeFds[1], pipeFds[0]);
  // The parent must close its write end, or read would never see end of file and the loop below
  // would not end.
  close(pipeFds[1]);
  if (child < 0) {
    close(pipeFds[0]);
    return result;
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  Reap(child, result);
  return result;
}

// command -v exits 0 when the shell can find name.
bool HaveProgram(const std::string &name) { return RunCommand("command -v " + name + " >/dev/null").status == 0; }

std::map<std::string, std::string> KeyValues(const std::string &text) {
  std::map<std::string, std::string> values;
  std::istringstream in(text);
  std::string line;
  // Keeps a line only when its first space, if any, comes after the first '='. For example,
  // "fps=25" is kept, "note: a=b" is skipped, and "a=b c" maps a to "b c"; a later duplicate key
  // overwrites an earlier one.
  while (std::getline(in, line))
    if (const size_t eq = line.find('='); eq != std::string::npos && line.find(' ') > eq)
      values[line.substr(0, eq)] = line.substr(eq + 1);
  return values;
}

}  // namespace bench

namespace {

// The first three figures of /proc/loadavg.
std::string LoadAverage() {
  // Reads the first three whitespace-separated fields; if the file cannot be read, the result is
  // only two spaces.
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char **argv) {
  // The children some lines run this program as (process against process).
  if (argc > 1 && std::strcmp(argv[1], "--encode-file") == 0) return bench::EncodeFileMain(argc - 1, argv + 1);
  // As with --encode-file, argv is shifted by one, so the child's main sees its own option as
  // argv[0].
  if (argc > 1 && std::strcmp(argv[1], "--play-file") == 0) return bench::PlayFileMain(argc - 1, argv + 1);
  bench::Options options;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      options.quick = true;
    } else if (arg == "--only" && i + 1 < argc) {
      // Names are split on commas, and repeated --only options add to one list; an --only with no
      // value after it falls through to the usage message.
      std::stringstream names(argv[++i]);
      for (std::string name; std::getline(names, name, ',');) only.push_back(name);
    } else if (arg == "--list") {
      // Prints in registration order, not run order, and exits before any later arguments are
      // read.
      for (const auto &line : bench::Lines()) std::cout << line.name << "\n";
      return 0;
    } else {
      std::cerr << "usage: " << argv[0] << " [--quick] [--only NAME[,NAME...]] [--list]\n";
      return 2;
    }
  }
  // A copy is sorted so the registry keeps its registration order. Equal orders fall back to name,
  // so lines named Encode and Decode, both of order 40, run Decode first.
  std::vector<bench::Line> lines = bench::Lines();
  std::sort(lines.begin(), lines.end(),
            [](const auto &a, const auto &b) { return a.order != b.order ? a.order < b.order : a.name < b.name; });

  options.programFolder = plat::ProgramFolder();
  // mkdtemp rewrites the XXXXXX in place, which is why it needs a writable string through data().
  std::string work = (std::filesystem::temp_directory_path() / "vexo-bench-XXXXXX").string();
  if (!mkdtemp(work.data())) {
    std::cerr << "cannot make a scratch folder\n";
    return 1;
  }
  options.workFolder = work;

  std::cout << "# Benchmark (" << (options.quick ? "quick smoke run" : "full run") << ", " << sysconf(_SC_NPROCESSORS_ONLN)
            << " cores)\n\n";
  for (const auto &line : lines) {
    // An empty list runs every line, and a name that matches no line is passed over without a
    // message.
    if (!only.empty() && std::find(only.begin(), only.end(), line.name) == only.end()) continue;
    bench::Report report;
    std::cerr << "running " << line.name << " ...\n";
    const std::string loadBefore = LoadAverage();
    line.run(options, report);
    for (const auto &table : report.tables()) std::cout << table.Render() << "\n" << std::flush;
    // Other work on the machine moves every figure: each line says what the load was.
    std::cout << "Load average (1, 5, 15 min) before " << line.name << ": " << loadBefore << "; after: " << LoadAverage()
              << "\n\n" << std::flush;
  }
  // Errors from removal are ignored, so the exit status reflects only the benchmark run.
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  return 0;
}
