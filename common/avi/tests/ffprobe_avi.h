// What ffprobe and ffmpeg (Debian's ffmpeg) make of an AVI file: its streams and packets as
// ffprobe lists them, and what a full decode prints as errors. Shared by the AVI and the
// recording tests.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace avi::test {

// Standard output (and, with `withErrors`, standard error) of a shell command.
inline std::string RunCommand(const std::string &command, bool withErrors = false) {
  std::string out;
  FILE *pipe = ::popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!pipe) return "popen failed";
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

using Fields = std::map<std::string, std::string>;

struct Probe {
  std::vector<Fields> streams;
  std::vector<Fields> packets;
  std::string raw;
};

// ffprobe -show_streams -show_packets of path.
inline Probe ProbeAvi(const std::string &path) {
  Probe probe;
  probe.raw = RunCommand("ffprobe -v error -show_streams -show_packets -of compact '" + path + "'");
  size_t start = 0;
  while (start < probe.raw.size()) {
    size_t end = probe.raw.find('\n', start);
    if (end == std::string::npos) end = probe.raw.size();
    const std::string line = probe.raw.substr(start, end - start);
    start = end + 1;
    const size_t bar = line.find('|');
    if (bar == std::string::npos) continue;
    Fields fields;
    for (size_t at = bar + 1; at <= line.size();) {
      size_t next = line.find('|', at);
      if (next == std::string::npos) next = line.size();
      const std::string item = line.substr(at, next - at);
      const size_t eq = item.find('=');
      if (eq != std::string::npos) fields[item.substr(0, eq)] = item.substr(eq + 1);
      at = next + 1;
    }
    const std::string kind = line.substr(0, bar);
    if (kind == "stream") probe.streams.push_back(fields);
    if (kind == "packet") probe.packets.push_back(fields);
  }
  return probe;
}

// The packets of one stream index.
inline std::vector<Fields> PacketsOf(const Probe &probe, int streamIndex) {
  std::vector<Fields> out;
  for (const Fields &p : probe.packets)
    if (p.count("stream_index") && p.at("stream_index") == std::to_string(streamIndex)) out.push_back(p);
  return out;
}

// The two streams of a record file: XVID video first, then 8 kHz mono unsigned 8-bit audio.
inline bool HasRecordStreams(Probe &probe) {
  return probe.streams.size() == 2 && probe.streams[0]["codec_name"] == "mpeg4" &&
         probe.streams[0]["codec_tag_string"] == "XVID" && probe.streams[1]["codec_name"] == "pcm_u8" &&
         probe.streams[1]["sample_rate"] == "8000" && probe.streams[1]["channels"] == "1";
}

// Everything "ffmpeg -v error -i path -f null -" prints: empty for a file that decodes cleanly.
inline std::string DecodeErrors(const std::string &path) {
  return RunCommand("ffmpeg -nostdin -v error -i '" + path + "' -f null -", true);
}

}  // namespace avi::test
