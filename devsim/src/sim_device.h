// One simulated bridge device: its EEPROM, what it enumerates as, the bytes it has received and
// the replies waiting to be read, the register bus behind it, and the faults armed on it.
// Not thread-safe by itself: the simulator's lock covers every call.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devsim/devsim.h"
#include "eeprom_image.h"
#include "register_bus.h"
#include "stream_source.h"

namespace devsim {

class SimDevice {
 public:
  SimDevice(DeviceId id, const DeviceConfig &config, const usbf::EepromImage &eeprom);

  DeviceId id() const { return id_; }
  const DeviceConfig &config() const { return config_; }
  uint32_t location() const { return config_.locationId; }

  // Enumeration. Attaching reads the description and serial from the EEPROM as it is now; a
  // detach invalidates every handle opened before it (the generation changes).
  bool attached() const { return attached_; }
  uint32_t generation() const { return generation_; }
  const std::string &description() const { return description_; }
  const std::string &serial() const { return serial_; }
  void Attach();
  void Detach();

  // Port cycle: detached now, attached again once reattachDelayMs have passed.
  void StartCycle(uint32_t now);
  void AttachIfDue(uint32_t now);
  int cycleCount() const { return cycleCount_; }

  bool linkDropped = false;
  uintptr_t openHandle = 0;

  // The link, as bytes. `now` is the tick (plat::TickCount) of the call.
  void Receive(const uint8_t *bytes, size_t count, uint32_t now);
  // Both first let the stream produce what fell due by now.
  size_t Waiting(uint32_t now);
  size_t Take(uint8_t *out, size_t count, uint32_t now);
  void PurgeReceived(uint32_t now);  // FT_Purge RX: replies not yet sent stay coming
  void PurgeTransmit() { pending_.clear(); }

  usbf::EepromImage &eeprom() { return eeprom_; }
  RegisterBus *bus() { return bus_.get(); }  // null for a device that is not capture hardware
  StreamSource *stream() { return stream_.get(); }  // null likewise
  // Controller register 1: one bit per channel in full capture mode.
  uint8_t SizeMask() const;
  // Controller register 2 says the host de-interlaces: every frame goes out as both its fields.
  bool BothFields() const;
  // The cable is pulled: the device loses power, its video engine stops.
  void PowerOff();

  void ArmFault(Fault fault, int times, uint32_t param);
  void ClearFaults() { faults_.clear(); }
  // True when the fault is armed; counts one occasion down.
  bool TakeFault(Fault fault, uint32_t *param = nullptr);

 private:
  struct Reply {
    std::vector<uint8_t> bytes;
    size_t taken = 0;
    uint32_t sentAt = 0;
    uint32_t delayMs = 0;
  };
  struct ArmedFault {
    int times;
    uint32_t param;
  };

  void HandleCommand(uint8_t chip, uint8_t reg, uint8_t value, uint32_t now);
  bool VideoEngineOn() const;
  void HandleBlock(uint32_t now);
  void SendReply(std::vector<uint8_t> bytes, uint32_t now);
  bool Visible(const Reply &reply, uint32_t now) const;

  DeviceId id_;
  DeviceConfig config_;
  usbf::EepromImage eeprom_;
  std::unique_ptr<RegisterBus> bus_;
  bool attached_ = false;
  uint32_t generation_ = 0;
  std::string description_;
  std::string serial_;
  bool cyclePending_ = false;
  uint32_t cycleStart_ = 0;
  int cycleCount_ = 0;

  std::vector<uint8_t> pending_;  // received bytes not yet a whole command
  std::deque<Reply> replies_;
  size_t queued_ = 0;             // bytes in replies_ not yet taken
  std::map<Fault, ArmedFault> faults_;

  // While the video engine runs the device streams, and the answers to commands travel in the
  // packet headers: each answer waits in a queue for the next packet to carry it, so answers that
  // come close together (a status request and the page select after it) all reach the host in
  // order; a packet with no new answer repeats the last one.
  void UpdateStreaming(uint32_t now);
  void Pump(uint32_t now);
  // The configured signal changes that fell due by now go into the stream's settings.
  void ApplySignalChanges(uint32_t now);
  uint32_t streamStart_ = 0;
  size_t nextSignalChange_ = 0;  // into config_.signalChanges, sorted by time
  // The picture in chunk_ goes on for count lines after its last (the StreamLongPicture fault).
  void AppendLines(uint32_t count);
  bool StatusRequest(uint8_t chip, uint8_t reg) const;
  uint8_t StatusChip() const;
  std::unique_ptr<StreamSource> stream_;
  std::vector<uint8_t> chunk_;  // the picture or audio block being made
  // Stream replies the host took whole, kept with their memory for the next pictures: a CIF
  // picture is about 150 KB, and allocating each one afresh cost every reading thread a page
  // fault per 4 KB (glibc hands such blocks back to the system when they are freed).
  std::vector<std::vector<uint8_t>> spare_;
  void Recycle(std::vector<uint8_t> &&bytes);
  struct RegisterReport {
    uint8_t chip, reg, value;
  };
  void QueueReport(const RegisterReport &report);
  std::array<uint8_t, 3> NextReport();
  std::deque<RegisterReport> reports_;  // answers not yet carried by a packet
  RegisterReport report_{};             // the answer the last packet carried
};

}  // namespace devsim
