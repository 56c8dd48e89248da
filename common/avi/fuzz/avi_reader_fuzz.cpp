// libFuzzer target of the AVI reader: record files come from outside (copied, damaged, cut short).
// The input is a whole file; every sample of every stream is read, and byte ranges of each stream
// across sample boundaries. Seed corpus: any .avi files, the station's record files among them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "avi/avi_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  avi::Reader reader;
  if (reader.Open(avi::MemorySource(data, size)) != avi::OpenResult::kOk) return 0;
  std::vector<uint8_t> sample;
  uint8_t bytes[4096];
  for (size_t s = 0; s < reader.StreamCount(); ++s) {
    const avi::StreamInfo &stream = reader.Stream(s);
    for (size_t i = 0; i < stream.samples.size(); ++i) reader.ReadSample(s, i, sample);
    for (uint64_t pos = 0; pos < stream.totalBytes; pos += 3000) reader.ReadStreamBytes(s, pos, bytes, sizeof bytes);
  }
  return 0;
}
