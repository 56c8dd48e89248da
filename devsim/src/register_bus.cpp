/*
 * Models the register bus of a capture device as a map of chips keyed by bus address. Each chip
 * holds 256-byte register pages and a set of fixed identity registers. RegisterBus builds the
 * controller, the zone memory and the decoders from the board model, the decoder list and the
 * information zone. Bus writes are logged with the chip's current page before they take effect,
 * and reads see that page. Block commands are recorded and then written into the registers of the
 * kind-131 decoder, when the device has one.
 */
#include "register_bus.h"

namespace devsim {
namespace {

// Both the write log and the block log are bounded; once full, each new entry pushes out the
// oldest.
constexpr size_t kMaxRecordedWrites = 65536;
constexpr size_t kMaxRecordedBlocks = 64;
constexpr uint8_t kBlockDataRegisters = 254;

constexpr size_t kInfoZoneAddress = 32;  // zone 0 begins after the first 32 bytes

// Lays out 21 bytes from address 32: two marker letters, four type bytes, the major and minor
// version, the hardware number least significant byte first, its bitwise complement, and up to
// five name characters. breakComplement flips the complement's lowest bit so it no longer matches
// the number.
void FillInfoZone(Chip &memory, const InfoZone &zone) {
  if (!zone.present) return;
  std::array<uint8_t, 21> bytes{};
  bytes[0] = 'K';
  bytes[1] = 'Z';
  for (size_t i = 0; i < 4; ++i) bytes[2 + i] = zone.type[i];
  bytes[6] = zone.versionMajor;
  bytes[7] = zone.versionMinor;
  uint32_t complement = ~zone.hardwareNumber;
  if (zone.breakComplement) complement ^= 1;
  for (size_t i = 0; i < 4; ++i) {
    bytes[8 + i] = static_cast<uint8_t>(zone.hardwareNumber >> (8 * i));
    bytes[12 + i] = static_cast<uint8_t>(complement >> (8 * i));
  }
  for (size_t i = 0; i < 5 && i < zone.name.size(); ++i) bytes[16 + i] = static_cast<uint8_t>(zone.name[i]);
  for (size_t i = 0; i < bytes.size(); ++i) memory.Poke(static_cast<uint8_t>(kInfoZoneAddress + i), bytes[i], -1);
}

}  // namespace

void Chip::Write(uint8_t reg, uint8_t value) {
  if (paged_ && reg == kPageRegister) {
    page_ = value;
    return;
  }
  // Identity registers ignore bus writes, though Poke can still change their value.
  if (identity_.count({Key(-1), reg})) return;
  pages_[Key(-1)][reg] = value;
}

uint8_t Chip::Read(uint8_t reg) const {
  if (paged_ && reg == kPageRegister) return static_cast<uint8_t>(page_);
  return Peek(reg, -1);
}

// An identity register wins over the page contents, and a page that was never written reads 0 in
// every register.
uint8_t Chip::Peek(uint8_t reg, int page) const {
  int key = Key(page);
  auto id = identity_.find({key, reg});
  if (id != identity_.end()) return id->second;
  auto it = pages_.find(key);
  return it == pages_.end() ? 0 : it->second[reg];
}

void Chip::Poke(uint8_t reg, uint8_t value, int page) {
  int key = Key(page);
  auto id = identity_.find({key, reg});
  if (id != identity_.end()) {
    id->second = value;
    return;
  }
  pages_[key][reg] = value;
}

// The controller and zone memory are placed first, so a decoder at either of their addresses, or
// one that repeats an earlier decoder's address, is skipped; the first chip at an address wins.
RegisterBus::RegisterBus(uint8_t boardModel, const std::vector<DecoderChip> &decoders, const InfoZone &zone) {
  Chip &controller = chips_.emplace(kControllerChip, Chip(false)).first->second;
  controller.SetIdentity(-1, kBoardModelRegister, boardModel);
  FillInfoZone(chips_.emplace(kZoneMemoryChip, Chip(false)).first->second, zone);
  for (const DecoderChip &decoder : decoders) {
    if (decoder.family == DecoderFamily::None || chips_.count(decoder.address)) continue;
    Chip &chip = chips_.emplace(decoder.address, Chip(true)).first->second;
    switch (decoder.family) {
      case DecoderFamily::Paired: chip.SetIdentity(4, 0xFD, decoder.identifier); break;
      case DecoderFamily::Paged: chip.SetIdentity(0x10, 0x1B, decoder.identifier); break;
      case DecoderFamily::Kind131:
        chip.SetIdentity(1, 0xF4, decoder.identifier);
        // If several decoders are Kind131, block writes go to the last one listed.
        kind131Address_ = decoder.address;
        break;
      case DecoderFamily::None: break;
    }
  }
}

Chip *RegisterBus::Find(uint8_t address) {
  auto it = chips_.find(address);
  return it == chips_.end() ? nullptr : &it->second;
}

const Chip *RegisterBus::Find(uint8_t address) const {
  auto it = chips_.find(address);
  return it == chips_.end() ? nullptr : &it->second;
}

bool RegisterBus::Write(uint8_t address, uint8_t reg, uint8_t value) {
  Chip *chip = Find(address);
  if (!chip) return false;
  // The write is recorded before it is applied, so a page-select write is logged under the page in
  // force before it changed.
  Record(address, chip->page(), reg, value);
  chip->Write(reg, value);
  return true;
}

std::optional<uint8_t> RegisterBus::Read(uint8_t address, uint8_t reg) const {
  const Chip *chip = Find(address);
  if (!chip) return std::nullopt;
  return chip->Read(reg);
}

void RegisterBus::WriteBlock(const std::vector<uint8_t> &data) {
  if (blocks_.size() >= kMaxRecordedBlocks) blocks_.erase(blocks_.begin());
  blocks_.push_back(data);
  // The block is logged even when no kind-131 decoder exists to receive it.
  if (!kind131Address_) return;
  Chip *chip = Find(*kind131Address_);
  // As ordinary writes: the chip's identifier is read-only (a programme that covers its register
  // must not change what the next detection reads).
  for (size_t i = 0; i < data.size() && i < kBlockDataRegisters; ++i) chip->Write(static_cast<uint8_t>(i), data[i]);
}

void RegisterBus::Record(uint8_t chip, int page, uint8_t reg, uint8_t value) {
  if (writes_.size() >= kMaxRecordedWrites) writes_.pop_front();
  writes_.push_back(RegisterWrite{chip, page, reg, value});
}

}  // namespace devsim
