/*
 * Writes each board's decoder set-up for the 480-line or 576-line standard, then programs the
 * stored frame rates again. RunDecoderProgramme chooses by board model: a paired-decoder programme
 * on 0x2C/0x3C, the six kind-131 page images, or, by default, the paged-decoder bring-up. The
 * register values come from decoder_programme_data.h; this code decides their order, pages and
 * chips. Every programme takes the device's decoder lock before its first page select, so no other
 * writer can change the page between a select and the writes that depend on it.
 */
#include "decoder_programmes.h"

#include "decoder_boards.h"
#include "decoder_io.h"
#include "decoder_programme_data.h"
#include "decoder_settings.h"
#include "video_hardware_driver.h"

namespace vexohw {
namespace {

// Writes the pairs in order; an empty run, such as an empty familyBlock or the second outputSetUp
// of a one-chip programme, writes nothing.
void WriteRun(CVideoHardwareDriver &device, uint8_t chip, RegisterRun run) {
  for (const RegisterValue &rv : run) device.WriteDeviceRegister(chip, rv.reg, rv.value);
}

// ---- Paired decoders --------------------------------------------------------------------------

constexpr uint8_t kPairedAudioPage = 4;

void RunPairedProgramme(CVideoHardwareDriver &device, PairedProgrammeId id, LineStandard standard) {
  const PairedProgramme &p = PairedProgrammeData(id);
  const uint8_t model = device.BoardModel();
  const uint8_t chips[] = {kPairedDecoderChip, kSecondPairedDecoderChip};
  // A programme with secondChip set repeats each per-chip step on 0x3C after 0x2C; otherwise only
  // 0x2C is touched.
  const int chipCount = p.secondChip ? 2 : 1;
  // The index passed to each step matches chips[], so outputSetUp[i] and the enable value of step
  // i reach the right chip.
  auto eachChip = [&](auto step) {
    for (int i = 0; i < chipCount; ++i) step(i, chips[i]);
  };

  plat::CsLock hold(device.DecoderLock());
  if (p.channels == 8) {
    eachChip([&](int, uint8_t chip) {
      for (uint8_t reg : {0x82, 0x84, 0x86, 0x88, 0xF2, 0xF4, 0xF6, 0xF8, 0xFA}) device.WriteDeviceRegister(chip, reg, 0);
      device.WriteDeviceRegister(chip, 0xDA, 7);
      device.WriteDeviceRegister(chip, 0x96, 0x0F);
      device.WriteDeviceRegister(chip, 0x97, 0x0F);
    });
  }
  eachChip([&](int, uint8_t chip) { device.WriteDeviceRegister(chip, 0xD9, 0xE0); });

  // Each channel's block on its own page, on the chip that serves it.
  for (int channel = 0; channel < p.channels; ++channel) {
    // A channel with no target on this board model is skipped entirely. Example: model 44, channel
    // 6 writes its block on page 10 of the first chip.
    const auto target = PairedChannelTarget(model, channel);
    if (!target) continue;
    SelectDecoderPage(device, target->chip, target->page);
    for (RegisterRun run : PairedChannelBlock(p, standard)) WriteRun(device, target->chip, run);
  }

  eachChip([&](int i, uint8_t chip) { WriteRun(device, chip, p.outputSetUp[i]); });
  eachChip([&](int, uint8_t chip) {
    SelectDecoderPage(device, chip, kPairedAudioPage);
    for (RegisterRun run : PairedAudioBlock(p)) WriteRun(device, chip, run);
  });
  // Channel enable: four channels, or the first and second half of eight.
  eachChip([&](int i, uint8_t chip) {
    // Four channels write 0x1F to each chip; eight channels write 0x3F to the first chip and 0x0F
    // to the second.
    const uint8_t enable = p.channels == 4 ? 0x1F : (i == 0 ? 0x3F : 0x0F);
    device.WriteDeviceRegister(chip, 0x81, enable);
  });
  if (p.channels == 4) {
    for (uint8_t page = 0; page < 4; ++page) {
      SelectDecoderPage(device, kPairedDecoderChip, page);
      // The values read are discarded.
      uint8_t ignored = 0;
      device.ReadDeviceRegister(kPairedDecoderChip, 0, ignored);
    }
  }
}

// ---- Paged decoder ----------------------------------------------------------------------------

constexpr uint8_t kPagedId117 = 0x75;
constexpr uint8_t kPagedId119 = 0x77;
constexpr uint8_t kPagedId120 = 0x78;
constexpr uint8_t kFrontEndPage = 0x10;
constexpr uint8_t kOutputPage = 0x11;
constexpr uint8_t kTablePage = 0x12;
constexpr uint8_t kTimingPage = 0x13;

// Only these identifiers get a programme. Anything else, including 0xFF from a failed read, ends
// the bring-up after the 0x68 pulse.
bool KnownPagedIdentifier(uint8_t id) { return id == kPagedId117 || id == kPagedId119 || id == kPagedId120; }
// Identifiers 0x75 and 0x78 share the wider front end.
bool WideFrontEnd(uint8_t id) { return id == kPagedId117 || id == kPagedId120; }

// Runs under the lock that PagedDecoderBringUp holds. It walks pages 0x10 to 0x13 and leaves page
// 0x12 selected.
void PagedPageProgramme(CVideoHardwareDriver &device, uint8_t id, LineStandard standard) {
  const PagedStandardData &data = PagedProgrammeData(standard);
  auto write = [&](uint8_t reg, uint8_t value) { device.WriteDeviceRegister(kPagedDecoderChip, reg, value); };
  auto page = [&](uint8_t p) { SelectDecoderPage(device, kPagedDecoderChip, p); };

  if (standard == LineStandard::k480) page(0);
  page(kFrontEndPage);
  write(0x22, WideFrontEnd(id) ? 6 : 4);
  // Register 0x23 is written only for identifier 0x78, and only on boards other than model 4.
  if (id == kPagedId120 && device.BoardModel() != 4) write(0x23, 3);
  WriteRun(device, kPagedDecoderChip, data.frontEnd);

  page(kOutputPage);
  write(0x02, 0x10);
  write(0x03, 0x32);
  write(0x04, 0x54);
  write(0x05, 0x76);
  const PagedOutputPorts ports = PagedOutputPortsFor(id);
  write(0x08, ports.reg08);
  write(0x09, ports.reg09);
  write(0x13, ports.reg13);
  write(0x16, ports.reg16);
  // Registers 0x17 to 0x1A; the loop ends at 0x1B, well inside uint8_t.
  for (uint8_t reg = 0x17; reg <= 0x1A; ++reg) write(reg, 0x30);

  page(kTablePage);
  // Each of the 224 table registers gets up to three tries, 10 ms apart. A register that still
  // fails does not stop the rest.
  for (int reg = 0; reg < kPagedTableBytes; ++reg)
    WriteWithTries(device, kPagedDecoderChip, static_cast<uint8_t>(reg), data.table[reg]);
  write(0x54, 0x10);
  write(0x55, 0x32);
  write(0xD4, 0x10);
  write(0xD5, 0x32);
  for (uint8_t reg : {0x2C, 0x2D, 0xAC, 0xAD}) write(reg, data.pictureGain);
  for (uint8_t reg : {0x5C, 0x5D, 0x5E, 0x5F, 0xDC, 0xDD, 0xDE, 0xDF}) write(reg, data.pictureLevel);

  page(kTimingPage);
  // The even registers 0 to 14, which is eight writes of 6.
  for (uint8_t reg = 0; reg <= 14; reg += 2) write(reg, 6);
  page(kFrontEndPage);
  page(kTablePage);
}

void PagedAnalogSetUp(CVideoHardwareDriver &device, uint8_t id) {
  auto write = [&](uint8_t reg, uint8_t value) {
    // Page 0x10 is selected again before every write, so each write lands on the front-end page.
    // The read-backs discard their values.
    SelectDecoderPage(device, kPagedDecoderChip, kFrontEndPage);
    device.WriteDeviceRegister(kPagedDecoderChip, reg, value);
  };
  auto readBack = [&](uint8_t reg) {
    uint8_t ignored = 0;
    device.ReadDeviceRegister(kPagedDecoderChip, reg, ignored);
  };
  write(0x36, WideFrontEnd(id) ? 0x1B : 0x0A);
  write(0x37, 0x84);
  readBack(0x37);
  write(0x43, 0x80);
  write(0x38, WideFrontEnd(id) ? 0x8F : 0x8E);
  readBack(0x38);
  write(0x39, 0x40);
  readBack(0x39);
}

void PagedOutputSetUp(CVideoHardwareDriver &device, uint8_t id) {
  plat::CsLock hold(device.DecoderLock());
  uint8_t previous = 0xFF;
  // The current page is restored at the end only when this read succeeded, which means it returned
  // 1.
  const bool pageKnown = device.ReadDeviceRegister(kPagedDecoderChip, kPageRegister, previous) == 1;
  SelectDecoderPage(device, kPagedDecoderChip, kOutputPage);
  device.WriteDeviceRegister(kPagedDecoderChip, 9, 8);
  if (WideFrontEnd(id)) {
    // Only a value the chip gave back is written again: a failed read holds no register value.
    uint8_t value = 0;
    // Example: if register 9 reads back 0x08, 0x88 is written; if the read fails, the register
    // keeps the plain 8.
    if (device.ReadDeviceRegister(kPagedDecoderChip, 9, value) == 1)
      device.WriteDeviceRegister(kPagedDecoderChip, 9, static_cast<uint8_t>(value | 0x80));
  }
  // After a failed page read, page 0x11 is left selected.
  if (pageKnown) SelectDecoderPage(device, kPagedDecoderChip, previous);
}

// ---- Kind-131 decoder -------------------------------------------------------------------------

// Boards whose controller takes a whole page image in one block command.
bool BlockPageImages(uint8_t model) { return model == 52 || model == 53 || model == 54; }

// Writes to whatever page the caller selected, which is page 1. Register 0x06 receives 0x0B twice.
void WriteKind131Page1(CVideoHardwareDriver &device) {
  for (auto [reg, value] : {std::pair<uint8_t, uint8_t>{0x06, 0x0B}, {0x07, 0x84}, {0x06, 0x0B}, {0x08, 0x92}, {0x0F, 0x32}})
    device.WriteDeviceRegister(kPagedDecoderChip, reg, value);
}

void RunKind131Page1Sequence(CVideoHardwareDriver &device) {
  for (const TimedWrite &w : Kind131Page1Sequence()) {
    device.WriteDeviceRegister(kPagedDecoderChip, w.reg, w.value);
    // Each write's own pause, if it has one, follows before the next write.
    if (w.pauseAfterMs) plat::Sleep(w.pauseAfterMs);
  }
}

void RunKind131Programme(CVideoHardwareDriver &device, LineStandard standard) {
  auto page = [&](uint8_t p) { SelectDecoderPage(device, kPagedDecoderChip, p); };
  auto write = [&](uint8_t reg, uint8_t value) { device.WriteDeviceRegister(kPagedDecoderChip, reg, value); };
  const bool block = BlockPageImages(device.BoardModel());

  plat::CsLock hold(device.DecoderLock());
  // Pages 0 to 5, 254 registers each. Boards 52 to 54 send a page in one block command; every
  // other board sends 254 single writes.
  for (int p = 0; p < kKind131Pages; ++p) {
    page(static_cast<uint8_t>(p));
    const auto image = Kind131PageImage(standard, p);
    if (block) {
      uint8_t data[kBlockDataBytes];
      // The block buffer must be exactly one page image, so the copy fills it with nothing left
      // over.
      static_assert(sizeof(data) == kKind131PageBytes);
      std::copy(image.begin(), image.end(), data);
      device.WriteBlock(data);
    } else {
      for (int reg = 0; reg < kKind131PageBytes; ++reg) write(static_cast<uint8_t>(reg), image[reg]);
    }
  }

  // Only the 480-line standard gets these four writes on pages 0 and 3.
  if (standard == LineStandard::k480) {
    page(0);
    write(0x78, 0x88);
    write(0x79, 0x88);
    page(3);
    write(0x2C, 8);
  }
  page(1);
  // The standard sets the order of the two page-1 steps: for 576 lines the timed sequence runs
  // first, for 480 lines the five fixed writes run first.
  if (standard == LineStandard::k576) {
    RunKind131Page1Sequence(device);
    WriteKind131Page1(device);
  } else {
    WriteKind131Page1(device);
    RunKind131Page1Sequence(device);
  }

  page(0);
  write(0x56, 0x10);
  page(1);
  for (auto [reg, value] : {std::pair<uint8_t, uint8_t>{0xC0, 0x32}, {0xC1, 0x32}, {0xC2, 0x10}, {0xC3, 0x10}, {0xC8, 0x22}, {0xCA, 3}})
    write(reg, value);
}

// Runs the programme of the board and gives the number of sub-channels whose rate follows.
int RunBoardProgramme(CVideoHardwareDriver &device, DecoderState &state, int videoStandard) {
  // Only videoStandard 2 selects the 576-line tables; any other value, such as 0 or 1, selects 480
  // lines.
  const LineStandard standard = LineStandardOf(videoStandard);
  const int kind = device.DecoderKind();
  // Each case returns how many sub-channels RunDecoderProgramme then gives their stored frame
  // rates, even when no programme ran.
  switch (device.BoardModel()) {
    case 5:
      plat::Sleep(10);
      plat::Sleep(20);
      RunPairedProgramme(device, PairedProgrammeId::kP5, standard);
      return 4;
    case 10: case 26: case 28: case 29:
      // Other decoder kinds on these boards get no programme.
      if (kind == kDecoderKind116) RunPairedProgramme(device, PairedProgrammeId::kP10Kind116, standard);
      if (kind == kDecoderKind117) RunPairedProgramme(device, PairedProgrammeId::kP10Kind117, standard);
      return 8;
    case 11:
      RunPairedProgramme(device, PairedProgrammeId::kP14, standard);
      return 4;
    case 14: case 15: case 17: case 20: case 22: case 23: case 24: case 41:
      // Kind 117 selects the kP14Kind117 programme; every other kind on these boards uses kP14.
      RunPairedProgramme(device, kind == kDecoderKind117 ? PairedProgrammeId::kP14Kind117 : PairedProgrammeId::kP14,
                         standard);
      return 4;
    case 27: case 50: case 51: case 52: case 53: case 54:
      // Kind-131 boards with any other decoder kind get no programme but still have four frame
      // rates programmed.
      if (kind == kDecoderKind131) RunKind131Programme(device, standard);
      return 4;
    case 42:
      RunPairedProgramme(device, PairedProgrammeId::kP42, standard);
      return 4;
    case 44: case 45:
      RunPairedProgramme(device, PairedProgrammeId::kP44, standard);
      return 8;
    case 46:
      RunPairedProgramme(device, PairedProgrammeId::kP46, standard);
      return 8;
    default:
      // Every unlisted model, such as 4 or 16, takes the paged bring-up; its result is dropped and
      // eight rates follow.
      PagedDecoderBringUp(device, state, videoStandard);
      return 8;
  }
}

}  // namespace

// Reads the identifier from page 0x10, pulses register 0x68 and stores the identifier in state
// even when it is unknown. It then programs the pages, the analogue front end and the output port.
// Identifier 0x77 also starts stream 1 and returns -1; every other path returns 0.
int PagedDecoderBringUp(CVideoHardwareDriver &device, DecoderState &state, int videoStandard) {
  plat::Sleep(10);
  plat::CsLock hold(device.DecoderLock());
  SelectDecoderPage(device, kPagedDecoderChip, kFrontEndPage);
  uint8_t id = 0xFF;
  // A failed read leaves 0xFF, which is not a known identifier.
  device.ReadDeviceRegister(kPagedDecoderChip, 0x1B, id);
  SelectDecoderPage(device, kPagedDecoderChip, kFrontEndPage);
  // Register 0x68 goes high and low again before the decoder is programmed.
  device.WriteDeviceRegister(kPagedDecoderChip, 0x68, 0x10);
  plat::Sleep(10);
  device.WriteDeviceRegister(kPagedDecoderChip, 0x68, 0);
  state.identifier = id;
  if (!KnownPagedIdentifier(id)) return 0;

  PagedPageProgramme(device, id, LineStandardOf(videoStandard));
  PagedAnalogSetUp(device, id);
  PagedOutputSetUp(device, id);
  if (id == kPagedId119) {
    device.StartStream(1);
    return -1;
  }
  return 0;
}

int RunDecoderProgramme(CVideoHardwareDriver &device, DecoderState &state, int videoStandard) {
  const int rated = RunBoardProgramme(device, state, videoStandard);
  // Example: model 11 returns 4, so sub-channels 0 to 3 get state.frameRate[0] to [3] again after
  // the programme.
  for (int c = 0; c < rated; ++c) ProgramDecoderFrameRate(device, state, c, state.frameRate[c]);
  return rated;
}

}  // namespace vexohw
