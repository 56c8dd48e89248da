// A recording double of the capture library for order tests: every export of the station's table
// appends "Name(arg,...)" to one call log (integers as numbers, pointers as "p") and answers 0, or
// what the test set for it. The station's other doubles write to the same log, so one list shows
// the order of everything start-up and shutdown do.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "station/app/station_capture.h"

namespace station::app::test {

class CallLog {
 public:
  using Answer = std::function<long long(const std::vector<long long> &args)>;

  void Add(std::string call);
  std::vector<std::string> Calls();
  void Clear();
  // The answer of an export; 0 when none was set.
  void SetAnswer(const std::string &name, Answer answer);
  void SetAnswer(const std::string &name, long long value) {
    SetAnswer(name, [value](const std::vector<long long> &) { return value; });
  }
  long long AnswerOf(const std::string &name, const std::vector<long long> &args);

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, Answer> answers_;
};

CallLog &Calls();

// Fills every export of api with the recording double.
void FillRecordingCapture(StationCaptureApi &api);

}  // namespace station::app::test
