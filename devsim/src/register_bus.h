// The chips on a simulated capture device's register bus: the controller, the decoder chips and
// the zone memory, each a file of 8-bit registers, the decoders paged through register 0xFF.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "devsim/devsim.h"

namespace devsim {

class Chip {
 public:
  explicit Chip(bool paged) : paged_(paged) {}

  bool paged() const { return paged_; }
  int page() const { return paged_ ? page_ : -1; }

  // A register that reads a fixed value and ignores writes (a chip identifier, the board model).
  void SetIdentity(int page, uint8_t reg, uint8_t value) { identity_[{page, reg}] = value; }

  // Through the bus: register 0xFF of a paged chip selects the page.
  void Write(uint8_t reg, uint8_t value);
  uint8_t Read(uint8_t reg) const;

  // Direct access for tests; page -1 means the current page.
  uint8_t Peek(uint8_t reg, int page) const;
  void Poke(uint8_t reg, uint8_t value, int page);

 private:
  int Key(int page) const { return paged_ ? (page < 0 ? page_ : page) : -1; }

  bool paged_;
  int page_ = 0;
  std::map<int, std::array<uint8_t, 256>> pages_;
  std::map<std::pair<int, uint8_t>, uint8_t> identity_;
};

class RegisterBus {
 public:
  // The chips a capture device carries: controller (board model in register 0x30), zone memory
  // (with the device-information zone) and the decoders.
  RegisterBus(uint8_t boardModel, const std::vector<DecoderChip> &decoders, const InfoZone &zone);

  Chip *Find(uint8_t address);
  const Chip *Find(uint8_t address) const;

  // Carries out a register write; false when no chip answers at the address.
  bool Write(uint8_t address, uint8_t reg, uint8_t value);
  std::optional<uint8_t> Read(uint8_t address, uint8_t reg) const;
  // The block command's 254 bytes: registers 0 to 253 of the current page of the kind-131 decoder
  // when the device has one.
  void WriteBlock(const std::vector<uint8_t> &data);

  const std::deque<RegisterWrite> &writes() const { return writes_; }
  void ClearWrites() { writes_.clear(); }
  const std::vector<std::vector<uint8_t>> &blocks() const { return blocks_; }

 private:
  void Record(uint8_t chip, int page, uint8_t reg, uint8_t value);

  std::map<uint8_t, Chip> chips_;
  std::optional<uint8_t> kind131Address_;
  std::deque<RegisterWrite> writes_;
  std::vector<std::vector<uint8_t>> blocks_;
};

}  // namespace devsim
