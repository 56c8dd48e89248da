/*
 * Simulates one bridged device. Host writes are parsed into five-byte register commands and
 * 259-byte block commands, applied to the RegisterBus, and answered through a reply queue. Once
 * bit 0 of controller register 0 is set, the StreamSource makes stream data that Pump adds to the
 * same queue, and register answers then ride inside the stream through the report queue. Take and
 * Waiting pump first and hand out replies in order, so a delayed reply holds back everything
 * behind it. Armed faults, counted per kind, change or drop single replies, blocks and pictures,
 * while Detach and StartCycle model unplugging and re-enumeration.
 */
#include "sim_device.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"

namespace devsim {
namespace {

constexpr uint8_t kSync0 = 0x55;
constexpr uint8_t kSync1 = 0xAA;
constexpr size_t kCommandSize = 5;
constexpr size_t kBlockSize = 259;
constexpr size_t kBlockDataSize = 254;
constexpr uint8_t kAcknowledge[4] = {0xFF, 0x00, 0xAC, 0x12};
constexpr uint8_t kGarbage[6] = {0xA5, 0x5A, 0x01, 0x02, 0x03, 0x04};
// Replies nobody reads are dropped beyond this; the bridge would stall its sender instead.
constexpr size_t kMaxQueued = 1u << 20;
// The stream stops filling the bridge's buffer beyond this (pictures are then lost).
constexpr size_t kMaxStreamQueued = 8u << 20;
constexpr uint8_t kStatusRegister = 0x20;
constexpr uint8_t kStatusRequestChip = 0x50;
constexpr uint8_t kJunk = 0x5A;
constexpr uint8_t kVideoEngineBit = 0x01;

// The first decoder that has a family decides the kind: 116 for identifier 0x74, 117 for 0x75, and
// 0 for any other identifier or when no decoder has a family.
int DecoderKindOf(const std::vector<DecoderChip> &decoders) {
  for (const DecoderChip &d : decoders) {
    if (d.family == DecoderFamily::None) continue;
    if (d.identifier == 0x74) return 116;
    if (d.identifier == 0x75) return 117;
    return 0;
  }
  return 0;
}

bool IsBlockHeader(const std::vector<uint8_t> &bytes) {
  // The caller always passes a full kCommandSize head, so indexes 2 to 4 exist.
  return bytes[2] == kBlockTarget && bytes[3] == 0x00 && bytes[4] == kBlockDataSize;
}

}  // namespace

SimDevice::SimDevice(DeviceId id, const DeviceConfig &config, const usbf::EepromImage &eeprom)
    : id_(id), config_(config), eeprom_(eeprom) {
  // The stable sort keeps configuration order among changes at the same time, so for one channel
  // the change listed later wins.
  std::stable_sort(config_.signalChanges.begin(), config_.signalChanges.end(),
                   [](const SignalChange &a, const SignalChange &b) { return a.afterMs < b.afterMs; });
  if (config_.captureHardware) {
    std::vector<DecoderChip> decoders = config_.decoders.empty() ? DefaultDecoders(config_.boardModel) : config_.decoders;
    bus_ = std::make_unique<RegisterBus>(config_.boardModel, decoders, config_.infoZone);
    // The channel count comes from type byte 1 of the information zone when one is present.
    const int channels = config_.infoZone.present ? config_.infoZone.type[1] : kStreamChannels;
    stream_ = std::make_unique<StreamSource>(config_.boardModel, DecoderKindOf(decoders), channels);
  }
}

void SimDevice::Attach() {
  attached_ = true;
  cyclePending_ = false;
  // Strings stored in the EEPROM win. Otherwise the factory description for the bridge type is
  // used with an empty serial, so an erased device shows factory text once it attaches again.
  if (auto strings = usbf::ReadEepromStrings(eeprom_)) {
    description_ = strings->description;
    serial_ = strings->serial;
  } else {
    description_ = config_.bridgeType == kSerialBridgeType ? kFactoryDescriptionSerial : kFactoryDescriptionCapture;
    serial_.clear();
  }
}

void SimDevice::Detach() {
  if (stream_) stream_->Stop();
  attached_ = false;
  cyclePending_ = false;
  ++generation_;
  // The handle and every queue are cleared, so nothing from before the detach reaches a later
  // open.
  openHandle = 0;
  pending_.clear();
  replies_.clear();
  queued_ = 0;
}

void SimDevice::StartCycle(uint32_t now) {
  Detach();
  ++cycleCount_;
  cyclePending_ = true;
  cycleStart_ = now;
  AttachIfDue(now);
}

void SimDevice::AttachIfDue(uint32_t now) {
  // A dropped link holds the attach back even after the delay has passed.
  if (cyclePending_ && !linkDropped && plat::TickElapsed(now, cycleStart_) >= config_.reattachDelayMs)
    Attach();
}

void SimDevice::Receive(const uint8_t *bytes, size_t count, uint32_t now) {
  if (!bus_) return;  // not capture hardware: the bytes go nowhere
  pending_.insert(pending_.end(), bytes, bytes + count);
  size_t at = 0;
  auto rest = [&] { return pending_.size() - at; };
  while (rest() >= 2) {
    // Resynchronises one byte at a time until the two sync bytes line up.
    if (pending_[at] != kSync0 || pending_[at + 1] != kSync1) {
      ++at;  // out of step: look for the next command start
      continue;
    }
    // An incomplete command or block stays in pending_ for the next Receive; the erase at the end
    // removes only the bytes consumed.
    if (rest() < kCommandSize) break;
    std::vector<uint8_t> head(pending_.begin() + static_cast<std::ptrdiff_t>(at),
                              pending_.begin() + static_cast<std::ptrdiff_t>(at + kCommandSize));
    if (IsBlockHeader(head)) {
      if (rest() < kBlockSize) break;
      std::vector<uint8_t> data(pending_.begin() + static_cast<std::ptrdiff_t>(at + kCommandSize),
                                pending_.begin() + static_cast<std::ptrdiff_t>(at + kBlockSize));
      at += kBlockSize;
      // The fault swallows the whole block, which is neither applied nor acknowledged.
      if (TakeFault(Fault::NoAcknowledge)) continue;
      bus_->WriteBlock(data);
      // Blocks are acknowledged only while the engine is off.
      if (!VideoEngineOn()) SendReply({kAcknowledge[0], kAcknowledge[1], kAcknowledge[2], kAcknowledge[3], 0x00, kBlockDataSize}, now);
      continue;
    }
    at += kCommandSize;
    HandleCommand(head[2], head[3], head[4], now);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

void SimDevice::HandleCommand(uint8_t chip, uint8_t reg, uint8_t value, uint32_t now) {
  if (TakeFault(Fault::NoAcknowledge)) return;
  uint8_t answer = value;
  // An odd address means a read. While streaming, a read of the status register that qualifies as
  // a status request gets the loss mask, sent under the first decoder's address. For example, with
  // channels 0 and 2 without signal the mask is 0x05.
  if ((chip & 1) && VideoEngineOn() && StatusRequest(static_cast<uint8_t>(chip - 1), reg)) {
    ApplySignalChanges(now);
    // The decoder status: one bit per channel without signal, reported by the first decoder.
    uint8_t loss = 0;
    for (int ch = 0; ch < kStreamChannels; ++ch)
      if (!stream_->settings.signal[static_cast<size_t>(ch)]) loss = static_cast<uint8_t>(loss | (1u << ch));
    QueueReport(RegisterReport{StatusChip(), kStatusRegister, loss});
    return;
  }
  if (chip & 1) {  // a read request names the chip's address plus one
    std::optional<uint8_t> read = bus_->Read(static_cast<uint8_t>(chip - 1), reg);
    // A read or write aimed at an absent chip gets no reply at all.
    if (!read) return;  // nothing at that address: no answer
    answer = *read;
  } else if (!bus_->Write(chip, reg, value)) {
    return;
  }
  // Any command on controller register 0, read or write, re-evaluates whether the stream runs.
  if (chip == kControllerChip && reg == 0) UpdateStreaming(now);
  if (VideoEngineOn()) {
    // While the engine runs the answer travels inside the stream, not as a reply of its own.
    QueueReport(RegisterReport{static_cast<uint8_t>(chip & 0xFE), reg, answer});
    return;
  }
  SendReply({kAcknowledge[0], kAcknowledge[1], kAcknowledge[2], kAcknowledge[3], reg, answer}, now);
}

void SimDevice::QueueReport(const RegisterReport &report) {
  // A host that never reads the stream cannot make the queue grow without end: the oldest go.
  constexpr size_t kMaxReports = 1024;
  if (reports_.size() >= kMaxReports) reports_.pop_front();
  reports_.push_back(report);
}

std::array<uint8_t, 3> SimDevice::NextReport() {
  // When no report waits, the last one is repeated, so the stream always has a report to carry.
  if (!reports_.empty()) {
    report_ = reports_.front();
    reports_.pop_front();
  }
  return {report_.chip, report_.reg, report_.value};
}

bool SimDevice::VideoEngineOn() const {
  std::optional<uint8_t> control = bus_->Read(kControllerChip, 0);
  return control && (*control & 0x01);
}

void SimDevice::SendReply(std::vector<uint8_t> bytes, uint32_t now) {
  // Garbage replaces the whole reply, and WrongRegister raises the register byte by one; because
  // of the else, one reply takes at most one of these two faults.
  if (TakeFault(Fault::Garbage))
    bytes.assign(std::begin(kGarbage), std::end(kGarbage));
  else if (TakeFault(Fault::WrongRegister))
    bytes[4] = static_cast<uint8_t>(bytes[4] + 1);
  uint32_t delay = 0;
  TakeFault(Fault::LateReply, &delay);
  // An overflowing reply is dropped whole, after its faults have already been used up.
  if (queued_ + bytes.size() > kMaxQueued) return;
  queued_ += bytes.size();
  replies_.push_back(Reply{std::move(bytes), 0, now, delay});
}

bool SimDevice::Visible(const Reply &reply, uint32_t now) const {
  return plat::TickElapsed(now, reply.sentAt) >= reply.delayMs;
}

bool SimDevice::StatusRequest(uint8_t chip, uint8_t reg) const {
  if (reg != kStatusRegister) return false;
  // kStatusRequestChip always counts; any other address counts only when a paged chip sits there.
  if (chip == kStatusRequestChip) return true;
  const Chip *target = bus_->Find(chip);
  return target && target->paged();  // the decoders are the paged chips
}

uint8_t SimDevice::StatusChip() const {
  const std::vector<DecoderChip> decoders = config_.decoders.empty() ? DefaultDecoders(config_.boardModel) : config_.decoders;
  for (const DecoderChip &d : decoders)
    if (d.family != DecoderFamily::None) return d.address;
  // Falls back to kPagedDecoderChip when no decoder has a family.
  return kPagedDecoderChip;
}

uint8_t SimDevice::SizeMask() const {
  std::optional<uint8_t> mask = bus_ ? bus_->Read(kControllerChip, 1) : std::nullopt;
  return mask ? *mask : 0;
}

bool SimDevice::BothFields() const {
  std::optional<uint8_t> transfer = bus_ ? bus_->Read(kControllerChip, 2) : std::nullopt;
  return transfer && *transfer == StreamSource::kBothFieldsTransfer;
}

void SimDevice::PowerOff() {
  if (!bus_) return;
  if (Chip *controller = bus_->Find(kControllerChip)) controller->Poke(0, 0, -1);
  stream_->Stop();
}

void SimDevice::UpdateStreaming(uint32_t now) {
  const bool on = VideoEngineOn();
  // Each start resets the signal-change cursor and the start tick, so losses count again from this
  // start.
  if (on && !stream_->running()) {
    stream_->Start(now);
    streamStart_ = now;
    nextSignalChange_ = 0;
  }
  if (!on && stream_->running()) {
    stream_->Stop();
    reports_.clear();  // answers go out of band again
  }
}

void SimDevice::ApplySignalChanges(uint32_t now) {
  const std::vector<SignalChange> &changes = config_.signalChanges;
  // Applies, once each, every change whose time since the stream start has come; a change listed
  // after a later time waits for it.
  for (; nextSignalChange_ < changes.size() && plat::TickElapsed(now, streamStart_) >= changes[nextSignalChange_].afterMs;
       ++nextSignalChange_) {
    const SignalChange &change = changes[nextSignalChange_];
    // Changes for a channel outside the stream's range are skipped, but they still advance the
    // cursor.
    if (change.channel >= 0 && change.channel < kStreamChannels)
      stream_->settings.signal[static_cast<size_t>(change.channel)] = change.signal;
  }
}

void SimDevice::Pump(uint32_t now) {
  // No stream while detached, so nothing builds up across a port cycle.
  if (!stream_ || !stream_->running() || !attached_) return;
  ApplySignalChanges(now);
  const StreamSource::ReportSource report = [this] { return NextReport(); };
  for (;;) {
    chunk_.clear();
    const StreamSource::Kind kind = stream_->Next(now, SizeMask(), BothFields(), report, chunk_);
    if (kind == StreamSource::Kind::kNone) break;
    if (kind == StreamSource::Kind::kPicture) {
      uint32_t param = 0;
      if (TakeFault(Fault::StreamLineLoss, &param)) {
        const size_t P = static_cast<size_t>(stream_->packetSize());
        const size_t lines = chunk_.size() / P;
        // Removes one packet, the parameter's line index, or the middle line when the parameter is
        // 0 or too large. With 288 lines and parameter 0, packet 144 goes.
        const size_t lost = (param > 0 && param < lines) ? param : lines / 2;
        chunk_.erase(chunk_.begin() + static_cast<std::ptrdiff_t>(lost * P),
                     chunk_.begin() + static_cast<std::ptrdiff_t>((lost + 1) * P));
      }
      if (TakeFault(Fault::StreamLongPicture, &param)) AppendLines(param);
      if (TakeFault(Fault::StreamJunk, &param)) chunk_.insert(chunk_.begin(), std::max<uint32_t>(param, 1), kJunk);
      // Pictures that would overflow are counted as dropped; other chunks are skipped silently.
      if (queued_ + chunk_.size() > kMaxStreamQueued) {
        ++stream_->counters.droppedPictures;
        continue;
      }
      ++stream_->counters.pictures[static_cast<size_t>(stream_->lastPictureChannel())];
    } else if (queued_ + chunk_.size() > kMaxStreamQueued) {
      continue;
    }
    queued_ += chunk_.size();
    // The chunk's buffer moves into the reply, and a recycled buffer takes its place for the next
    // chunk.
    replies_.push_back(Reply{std::move(chunk_), 0, now, 0});
    chunk_.clear();
    if (!spare_.empty()) {
      chunk_ = std::move(spare_.back());
      spare_.pop_back();
    }
  }
}

void SimDevice::Recycle(std::vector<uint8_t> &&bytes) {
  // A few are enough: the host takes the stream about as fast as it is made. Command answers
  // (a few bytes) are not worth keeping.
  constexpr size_t kMaxSpare = 8;
  constexpr size_t kWorthKeeping = 4096;
  // Only large buffers are kept, and at most kMaxSpare of them.
  if (spare_.size() < kMaxSpare && bytes.capacity() >= kWorthKeeping) spare_.push_back(std::move(bytes));
}

// Repeats the last packet count times, setting bytes 2 and 3 to the new line index, high byte
// first. With 288 lines, the copies are numbered 288, 289 and so on.
void SimDevice::AppendLines(uint32_t count) {
  const size_t P = static_cast<size_t>(stream_->packetSize());
  if (chunk_.size() < P) return;
  const size_t lines = chunk_.size() / P;
  const std::vector<uint8_t> last(chunk_.end() - static_cast<std::ptrdiff_t>(P), chunk_.end());
  for (size_t k = 0; k < count; ++k) {
    const size_t line = lines + k;
    chunk_.insert(chunk_.end(), last.begin(), last.end());
    uint8_t *packet = chunk_.data() + chunk_.size() - P;
    packet[2] = static_cast<uint8_t>(line >> 8);
    packet[3] = static_cast<uint8_t>(line);
  }
}

size_t SimDevice::Waiting(uint32_t now) {
  Pump(now);
  size_t n = 0;
  for (const Reply &reply : replies_) {
    if (!Visible(reply, now)) break;  // later replies queue behind a late one
    n += reply.bytes.size() - reply.taken;
  }
  return n;
}

size_t SimDevice::Take(uint8_t *out, size_t count, uint32_t now) {
  Pump(now);
  size_t n = 0;
  // A read may end partway through a reply; taken records the offset where the next read resumes.
  while (n < count && !replies_.empty() && Visible(replies_.front(), now)) {
    Reply &reply = replies_.front();
    size_t part = std::min(count - n, reply.bytes.size() - reply.taken);
    std::memcpy(out + n, reply.bytes.data() + reply.taken, part);
    reply.taken += part;
    n += part;
    if (reply.taken == reply.bytes.size()) {
      Recycle(std::move(reply.bytes));
      replies_.pop_front();
    }
  }
  // Every byte handed out was counted in queued_ when it was queued, so this frees room for more
  // stream data.
  queued_ -= n;
  return n;
}

void SimDevice::PurgeReceived(uint32_t now) {
  // Only visible replies are discarded; a delayed reply and everything behind it stay.
  while (!replies_.empty() && Visible(replies_.front(), now)) {
    queued_ -= replies_.front().bytes.size() - replies_.front().taken;
    Recycle(std::move(replies_.front().bytes));
    replies_.pop_front();
  }
}

void SimDevice::ArmFault(Fault fault, int times, uint32_t param) {
  // A times of 0 disarms the fault. A negative times never counts down, so that fault fires on
  // every check.
  if (times == 0) {
    faults_.erase(fault);
    return;
  }
  faults_[fault] = ArmedFault{times, param};
}

bool SimDevice::TakeFault(Fault fault, uint32_t *param) {
  auto it = faults_.find(fault);
  if (it == faults_.end()) return false;
  if (param) *param = it->second.param;
  // A positive count is used up one per firing, and the fault disarms itself when the count
  // reaches zero.
  if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
  return true;
}

}  // namespace devsim
