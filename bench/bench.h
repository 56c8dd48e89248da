// The benchmark program's lines: each line measures one thing side by side with what a user
// would pick instead, on the same input in the same run, and adds its table to the report.
//
// Adding a line: write bench/<what>_bench.cpp with
//
//   #include "bench.h"
//   VEXO_BENCH_LINE(Deinterlace, 40) {   // name, order in the report
//     bench::Table &t = report.Add("De-interlacing a 704 x 576 picture", {"mode", "pictures/s"});
//     t.Row({"blend", bench::Fixed(1234.5, 1)});
//   }
//
// and list the file in bench/CMakeLists.txt. Inside the body `options` (const bench::Options &)
// and `report` (bench::Report &) are in scope. A line that cannot run (a tool missing) says so in
// a note instead of failing the whole run.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Options {
  bool quick = false;          // shorter inputs and runs: a smoke run, not a measurement
  std::string programFolder;   // where the suite's programs and libraries are (the bench's own)
  std::string workFolder;      // scratch files (inputs, encoded streams); removed at the end
};

class Table {
 public:
  Table(std::string title, std::vector<std::string> columns) : title_(std::move(title)), columns_(std::move(columns)) {}
  void Row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  void Note(std::string text) { notes_.push_back(std::move(text)); }
  std::string Render() const;

 private:
  std::string title_;
  std::vector<std::string> columns_;
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::string> notes_;
};

class Report {
 public:
  Table &Add(std::string title, std::vector<std::string> columns);
  const std::vector<Table> &tables() const { return tables_; }

 private:
  std::vector<Table> tables_;
};

using LineFunction = void (*)(const Options &options, Report &report);
// Registers a line (at static initialisation); lines run by increasing order, then name.
bool RegisterLine(const char *name, int order, LineFunction run);

// ---- Helpers shared by the lines ------------------------------------------------------------------

std::string Fixed(double value, int decimals);
// CPU seconds of the calling thread, and of the whole process.
double ThreadCpuSeconds();
double ProcessCpuSeconds();
double WallSeconds();

// A command run through /bin/sh: its exit status, its standard output and error together, and the
// CPU seconds it used (user + system, its children included), from wait4 of that one child: never
// getrusage(RUSAGE_CHILDREN), which sums every child this program reaped and read high under load.
struct CommandResult {
  int status = -1;
  std::string output;
  double cpuSeconds = 0;
};
CommandResult RunCommand(const std::string &command);
// The commands started together, side by side, each measured as RunCommand measures one (its
// output from a scratch file, so no child waits on a full pipe); in the order given.
std::vector<CommandResult> RunCommandsTogether(const std::vector<std::string> &commands);
bool HaveProgram(const std::string &name);

// What the simulator costs to produce the stream of one 8-channel device (352 x 288 fields at 25/s,
// audio), in CPU ms per channel-second, over `seconds` of stream (stream_bench.cpp). It runs inside
// every whole-library measurement.
double SimulatorCpuMsPerChannelSecond(int seconds);

// vexo_bench --encode-file WxH FRAMES INPUT OUTPUT: the Encoding line's child (encode_bench.cpp).
int EncodeFileMain(int argc, char **argv);
// vexo_bench --play-file FILE SECONDS [PORTS]: the Playback and PlaybackPanes lines' child (playback_bench.cpp).
int PlayFileMain(int argc, char **argv);

// "key=value" lines of a text.
std::map<std::string, std::string> KeyValues(const std::string &text);

}  // namespace bench

#define VEXO_BENCH_LINE(name, order)                                                        \
  static void BenchLine_##name(const bench::Options &options, bench::Report &report);      \
  [[maybe_unused]] static const bool kBenchLineRegistered_##name =                          \
      bench::RegisterLine(#name, order, &BenchLine_##name);                                 \
  static void BenchLine_##name([[maybe_unused]] const bench::Options &options,              \
                               [[maybe_unused]] bench::Report &report)
