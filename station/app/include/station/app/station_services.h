// The station's services that start-up and shutdown drive but that are built in their own
// modules: the network controller with the live, playback and P2P servers and the web server, the
// alarm worker, and the stream output for the virtual camera. The station is written against
// these interfaces; Missing*() stand in for a service that is not there: each call logs that the
// service is missing (once per operation) and answers with the service's failure.
//
// Threads: the station's UI thread calls every member. Every Stop is safe without its Start and
// returns only when the service's threads have ended.
#pragma once

#include "station/core/station_config.h"
#include "station/record/station_peers.h"

namespace station::app {

class NetworkServices {
 public:
  virtual ~NetworkServices() = default;
  // The web server over the live port, web port and host text of config: 0 when its thread runs,
  // -1 when it could not start.
  virtual int StartWebServer(const GlobalConfig &config) = 0;
  virtual void StopWebServer() = 0;
  // The network controller: 1 when its thread started, 0 when it did not start one, -1 when it
  // refuses to run (the station then ends).
  virtual int StartNetCtl() = 0;
  virtual int StopNetCtl() = 0;  // Net_StopTNetCtl; 1
  // The live and playback servers on a port: true when the server's thread runs.
  virtual bool StartLiveServer(int port) = 0;
  virtual bool StartPlaybackServer(int port) = 0;
  virtual int StartP2P() = 0;  // 0 when it runs, -1 when it could not start
  virtual int StopP2P() = 0;   // 1
  // Stops the live and playback servers and the P2P service; 1.
  virtual int StopNetServices() = 0;
  // The live server's fan-out of frames (the recorder feeds it); null while there is none.
  virtual LiveFanOut *FanOut() = 0;
};

class AlarmWorker {
 public:
  virtual ~AlarmWorker() = default;
  // False when the worker could not start.
  virtual bool StartAlarmWorker() = 0;
  virtual void StopAlarmWorker() = 0;
};

// The virtual camera's feed: the raw-frame callbacks, the registry values it reads and the output
// hot keys.
class StreamOutput {
 public:
  virtual ~StreamOutput() = default;
  // Registers the previewed-picture and captured-picture callbacks with the capture library.
  virtual bool RegisterRawFrameCallbacks() = 0;
  virtual void UnregisterRawFrameCallbacks() = 0;
  virtual bool WriteVirtualCameraRegistry() = 0;
  virtual bool RegisterOutputHotkeys() = 0;
  // Releases the hot keys when they are registered. The default logs that it is missing.
  virtual void UnregisterOutputHotkeys();
};

NetworkServices &MissingNetworkServices();
AlarmWorker &MissingAlarmWorker();
StreamOutput &MissingStreamOutput();

}  // namespace station::app
