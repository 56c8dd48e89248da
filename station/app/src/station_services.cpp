/*
 * These classes implement the network, alarm-worker and stream-output interfaces with placeholders
 * that do nothing but report failure or harmless values. Each logs only the first time a given
 * service and operation is asked for. The Missing accessors hand out one shared instance of each,
 * which StationApp substitutes for any part it was not given.
 */
#include "station/app/station_services.h"

#include <mutex>
#include <set>
#include <string>

#include "station/core/station_helpers.h"

namespace station::app {

namespace {

// Once per operation: the timer and the exit path may ask again and again.
void LogNotBuilt(const char *service, const char *operation) {
  // Function-local statics are shared by every placeholder, and the mutex serialises callers from
  // the timer and exit paths.
  static std::mutex mutex;
  static std::set<std::string> said;
  std::lock_guard<std::mutex> hold(mutex);
  // insert reports true only for a service-and-operation key it has not seen before, so each
  // distinct pair is logged once.
  if (said.insert(std::string(service) + "." + operation).second)
    LogDebug("%s missing: %s fails \n", service, operation);
}

class NoNetwork final : public NetworkServices {
 public:
  int StartWebServer(const GlobalConfig &) override {
    LogNotBuilt("web server", "StartWebServer");
    return -1;
  }
  void StopWebServer() override { LogNotBuilt("web server", "StopWebServer"); }
  int StartNetCtl() override {
    LogNotBuilt("network controller", "StartNetCtl");
    // 0 rather than -1, because StartStation aborts the run only on -1.
    return 0;  // no controller thread started; the station goes on without it
  }
  int StopNetCtl() override {
    LogNotBuilt("network controller", "Net_StopTNetCtl");
    return 1;
  }
  bool StartLiveServer(int) override {
    LogNotBuilt("live server", "StartLiveServer");
    return false;
  }
  bool StartPlaybackServer(int) override {
    LogNotBuilt("playback server", "StartPlaybackServer");
    return false;
  }
  int StartP2P() override {
    LogNotBuilt("P2P service", "StartP2P");
    return -1;
  }
  int StopP2P() override {
    LogNotBuilt("P2P service", "StopP2P");
    return 1;
  }
  int StopNetServices() override {
    LogNotBuilt("network controller", "StopNetServices");
    return 1;
  }
  // With no live server, there is no fan-out to hand to the recorder.
  LiveFanOut *FanOut() override { return nullptr; }
};

class NoAlarmWorker final : public AlarmWorker {
 public:
  bool StartAlarmWorker() override {
    LogNotBuilt("alarm worker", "StartAlarmWorker");
    return false;
  }
  void StopAlarmWorker() override { LogNotBuilt("alarm worker", "StopAlarmWorker"); }
};

class NoStreamOutput final : public StreamOutput {
 public:
  bool RegisterRawFrameCallbacks() override {
    LogNotBuilt("stream output", "RegisterRawFrameCallbacks");
    return false;
  }
  void UnregisterRawFrameCallbacks() override { LogNotBuilt("stream output", "UnregisterRawFrameCallbacks"); }
  bool WriteVirtualCameraRegistry() override {
    LogNotBuilt("stream output", "WriteVirtualCameraRegistry");
    return false;
  }
  bool RegisterOutputHotkeys() override {
    LogNotBuilt("stream output", "RegisterOutputHotkeys");
    return false;
  }
};

}  // namespace

// The base class supplies this default, which only logs.
void StreamOutput::UnregisterOutputHotkeys() { LogNotBuilt("stream output", "UnregisterOutputHotkeys"); }

// The instance is built on the first call and lives until program exit. C++ makes that first
// construction thread-safe.
NetworkServices &MissingNetworkServices() {
  static NoNetwork network;
  return network;
}
AlarmWorker &MissingAlarmWorker() {
  static NoAlarmWorker worker;
  return worker;
}
StreamOutput &MissingStreamOutput() {
  static NoStreamOutput output;
  return output;
}

}  // namespace station::app
