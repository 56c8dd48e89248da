/*
 * Each export in the capture table is pointed at its own instantiation of Recorded, which formats
 * the call, appends it to the one shared CallLog and returns that log's answer for the name.
 * CallLog keeps calls and answers under one mutex, and Calls() hands out a single static instance.
 */
#include "recording_capture.h"

#include <type_traits>

namespace station::app::test {

void CallLog::Add(std::string call) {
  std::lock_guard<std::mutex> hold(mutex_);
  calls_.push_back(std::move(call));
}
std::vector<std::string> CallLog::Calls() {
  std::lock_guard<std::mutex> hold(mutex_);
  return calls_;
}
void CallLog::Clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  calls_.clear();
  answers_.clear();
}
void CallLog::SetAnswer(const std::string &name, Answer answer) {
  std::lock_guard<std::mutex> hold(mutex_);
  answers_[name] = std::move(answer);
}
long long CallLog::AnswerOf(const std::string &name, const std::vector<long long> &args) {
  Answer answer;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = answers_.find(name);
    if (it == answers_.end()) return 0;
    // The answer is copied out under the lock and run after it is released, so an answer that
    // itself touches the log does not deadlock on the mutex.
    answer = it->second;
  }
  return answer(args);
}

CallLog &Calls() {
  static CallLog log;
  return log;
}

namespace {

template <typename T>
void AddArg(T value, std::string &text, std::vector<long long> &numbers) {
  // A comma goes only between arguments: an integer 3 and then a pointer give "Name(3,p)".
  if (!text.empty() && text.back() != '(') text += ',';
  if constexpr (std::is_integral_v<T>) {
    text += std::to_string(value);
    numbers.push_back(static_cast<long long>(value));
  } else {
    text += 'p';
    // Pointers still add a 0, so args[i] stays the i-th parameter.
    numbers.push_back(0);
  }
}

template <typename F, const char *Name>
struct Recorded;

template <typename R, typename... A, const char *Name>
struct Recorded<R (*)(A...), Name> {
  static R Call(A... args) {
    std::string text = std::string(Name) + "(";
    std::vector<long long> numbers;
    (AddArg(args, text, numbers), ...);
    text += ')';
    Calls().Add(text);
    const long long answer = Calls().AnswerOf(Name, numbers);
    if constexpr (!std::is_void_v<R>) return static_cast<R>(answer);
  }
};

#define DOUBLE_NAME(name) constexpr char kName_##name[] = #name;
STATION_CAPTURE_EXPORTS(DOUBLE_NAME)
STATION_APP_CAPTURE_EXPORTS(DOUBLE_NAME)
#undef DOUBLE_NAME

}  // namespace

void FillRecordingCapture(StationCaptureApi &api) {
// decltype of the member picks the Recorded specialization whose parameters and return match that
// export's pointer type.
#define DOUBLE_FILL(name) api.name = &Recorded<decltype(api.name), kName_##name>::Call;
  STATION_CAPTURE_EXPORTS(DOUBLE_FILL)
  STATION_APP_CAPTURE_EXPORTS(DOUBLE_FILL)
#undef DOUBLE_FILL
}

}  // namespace station::app::test
