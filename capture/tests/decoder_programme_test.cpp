/*
 * Runs the decoder programme on each supported board and checks what lands on the simulated chips
 * against the reference tables from PairedProgrammeData, PagedProgrammeData and Kind131PageImage.
 * Every case first calls Prepare, so the driver and decoder state are fresh, the decoder is
 * identified and the write log is empty. Only the programme's own writes are then inspected. The
 * fixture helpers read that log three ways: by chip and page (OnPage), as a contiguous run
 * (ContainsRun), and as the list of controller frame-drop mask groups written (MaskGroups).
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "decoder_boards.h"
#include "decoder_detect.h"
#include "decoder_fixture.h"
#include "decoder_programme_data.h"
#include "decoder_programmes.h"

namespace vexohw::test {
namespace {

// Standard codes passed to Run and PagedDecoderBringUp; the tests map 2 to LineStandard::k576 and
// everything else to LineStandard::k480 when fetching reference data.
constexpr int k576 = 2;
constexpr int k480 = 0;

class DecoderProgramme : public DecoderTest {
 protected:
  // Uses the fixture's driver_ and state_, which Prepare replaces for every case, so no stored
  // frame rate or identifier carries over between cases.
  int Run(int standard) { return RunDecoderProgramme(*driver_, *state_, standard); }
  // Controller groups whose frame-drop mask was written (first mask register of the group).
  std::vector<int> MaskGroups() const {
    // Groups 0 to 3 are controller registers 16 to 31, four per group; groups 4 to 7 are registers
    // 80 to 95. Only a write to a group's first register is counted, once per write and in log
    // order. For example, register 28 gives (28 - 16) / 4 = 3 and register 84 gives 4 + 1 = 5.
    // Comparing with kFourGroups therefore also checks the order of the writes.
    std::vector<int> groups;
    for (const Landed &w : Values(kControllerChip)) {
      if (w.reg >= 16 && w.reg < 32 && w.reg % 4 == 0) groups.push_back((w.reg - 16) / 4);
      if (w.reg >= 80 && w.reg < 96 && w.reg % 4 == 0) groups.push_back(4 + (w.reg - 80) / 4);
    }
    return groups;
  }
  // Looks for the reg/value pair anywhere among the chip's non-page writes, ignoring order and how
  // often it occurs.
  bool Wrote(uint8_t chip, uint8_t reg, uint8_t value) const {
    for (const Landed &w : Values(chip))
      if (w.reg == reg && w.value == value) return true;
    return false;
  }
  // The values written to a chip on a page, in order.
  std::vector<RegisterValue> OnPage(uint8_t chip, int page) const {
    std::vector<RegisterValue> out;
    for (const Landed &w : Values(chip))
      if (w.page == page) out.push_back({w.reg, w.value});
    return out;
  }
};

// The run was written in one piece among the writes.
bool ContainsRun(const std::vector<RegisterValue> &writes, const std::vector<RegisterValue> &run) {
  // std::search with a predicate on reg and value only, so the run must appear in order with no
  // other write between its entries.
  return std::search(writes.begin(), writes.end(), run.begin(), run.end(), [](const RegisterValue &x, const RegisterValue &y) {
           return x.reg == y.reg && x.value == y.value;
         }) != writes.end();
}

// Expected MaskGroups results: boards that program four rates write groups 0 to 3 in order,
// eight-rate boards write all eight.
const std::vector<int> kFourGroups = {0, 1, 2, 3};
const std::vector<int> kEightGroups = {0, 1, 2, 3, 4, 5, 6, 7};

// ---- Paired programmes --------------------------------------------------------------------------

struct PairedCase {
  const char *name;
  uint8_t model;
  std::vector<devsim::DecoderChip> decoders;
  int standard;
  // Selects the reference programme whose channel and audio blocks the writes are compared with.
  PairedProgrammeId programme;
  std::vector<std::pair<uint8_t, int>> channelPages;  // chip and page of channels 0, 1, ...
  std::vector<std::pair<uint8_t, uint8_t>> enables;   // register 0x81 per chip
  // Both the value Run must return and whether four or eight mask groups are expected.
  int rates;
};

// Two-chip boards put channels 4 to 7 on pages 0 to 3 of chip 0x3C, with enable 0x3F on the first
// chip and 0x0F on the second. Model 45 has a single chip and uses pages 8 to 11 for those
// channels.
const PairedCase kPairedCases[] = {
    {"model 5", 5, {Paired(0x54)}, k576, PairedProgrammeId::kP5,
     {{0x2C, 0}, {0x2C, 1}, {0x2C, 2}, {0x2C, 3}}, {{0x2C, 0x1F}}, 4},
    {"model 11", 11, {Paired(0x54)}, k480, PairedProgrammeId::kP14,
     {{0x2C, 0}, {0x2C, 1}, {0x2C, 2}, {0x2C, 3}}, {{0x2C, 0x1F}}, 4},
    {"model 15 kind 116", 15, {Paired(0x74)}, k576, PairedProgrammeId::kP14,
     {{0x2C, 0}, {0x2C, 1}, {0x2C, 2}, {0x2C, 3}}, {{0x2C, 0x1F}}, 4},
    {"model 17 kind 117", 17, {Paired(0x75)}, k480, PairedProgrammeId::kP14Kind117,
     {{0x2C, 0}, {0x2C, 1}, {0x2C, 2}, {0x2C, 3}}, {{0x2C, 0x1F}}, 4},
    {"model 42", 42, {Paired(0x54)}, k576, PairedProgrammeId::kP42,
     {{0x2C, 0}, {0x2C, 1}, {0x2C, 2}, {0x2C, 3}}, {{0x2C, 0x1F}}, 4},
    {"model 10 kind 116", 10, {Paired(0x74), Paired(0x74, 0x3C)}, k576, PairedProgrammeId::kP10Kind116,
     {{0x2C, 0}, {0x2C, 1}, {0x2C, 2}, {0x2C, 3}, {0x3C, 0}, {0x3C, 1}, {0x3C, 2}, {0x3C, 3}},
     {{0x2C, 0x3F}, {0x3C, 0x0F}}, 8},
    {"model 29 kind 117", 29, {Paired(0x75), Paired(0x75, 0x3C)}, k480, PairedProgrammeId::kP10Kind117,
     {{0x2C, 0}, {0x2C, 1}, {0x2C, 2}, {0x2C, 3}, {0x3C, 0}, {0x3C, 1}, {0x3C, 2}, {0x3C, 3}},
     {{0x2C, 0x3F}, {0x3C, 0x0F}}, 8},
    {"model 45", 45, {Paired(0x75)}, k576, PairedProgrammeId::kP44,
     {{0x2C, 0}, {0x2C, 1}, {0x2C, 2}, {0x2C, 3}, {0x2C, 8}, {0x2C, 9}, {0x2C, 10}, {0x2C, 11}}, {{0x2C, 0x3F}}, 8},
    {"model 46", 46, {Paired(0x54)}, k480, PairedProgrammeId::kP46,
     {{0x2C, 0}, {0x2C, 1}, {0x2C, 2}, {0x2C, 3}}, {{0x2C, 0x1F}}, 8},
};

TEST_F(DecoderProgramme, PairedProgrammesPerBoard) {
  for (const PairedCase &c : kPairedCases) {
    SCOPED_TRACE(c.name);
    Prepare(Board(c.model, c.decoders));
    EXPECT_EQ(c.rates, Run(c.standard));

    // The channel block is concatenated from its runs so that ContainsRun checks the entire
    // standard-specific block as one uninterrupted sequence on every channel page.
    const PairedProgramme &data = PairedProgrammeData(c.programme);
    std::vector<RegisterValue> block;
    for (RegisterRun run : PairedChannelBlock(data, c.standard == k576 ? LineStandard::k576 : LineStandard::k480))
      block.insert(block.end(), run.begin(), run.end());
    for (const auto &[chip, page] : c.channelPages) {
      SCOPED_TRACE(page);
      EXPECT_TRUE(ContainsRun(OnPage(chip, page), block));
    }
    // These checks read the final register contents on page 4, so they hold regardless of the
    // order in which the audio registers were written.
    for (const auto &[chip, enable] : c.enables) {
      EXPECT_TRUE(Wrote(chip, 0xD9, 0xE0));
      EXPECT_EQ(enable, Reg(chip, 0x81, 4));
      for (RegisterRun run : PairedAudioBlock(data))
        for (const RegisterValue &rv : run) EXPECT_EQ(rv.value, Reg(chip, rv.reg, 4)) << int(rv.reg);
    }
    // Eight-channel programmes clear the chips' extra registers first; four-channel ones end by
    // reading register 0 of pages 0 to 3.
    if (data.channels == 8) {
      EXPECT_TRUE(Wrote(kPairedDecoderChip, 0xDA, 7));
    } else {
      // Register 0 of pages 0 to 3 is read last, so the page register is left selecting page 3.
      EXPECT_EQ(3, Reg(kPairedDecoderChip, kPageRegister));
    }
    EXPECT_EQ(c.rates == 4 ? kFourGroups : kEightGroups, MaskGroups());
  }
}

TEST_F(DecoderProgramme, PairedBoardWithOtherKindRunsOnlyTheRates) {
  Prepare(Board(10, {Paired(0x74), Paired(0x74, 0x3C)}));
  // Overriding the identified kind after Prepare makes the programme skip both paired chips while
  // still writing all eight mask groups.
  driver_->SetDecoderKind(kDecoderKind84);
  EXPECT_EQ(8, Run(k576));
  EXPECT_TRUE(Values(kPairedDecoderChip).empty());
  EXPECT_TRUE(Values(kSecondPairedDecoderChip).empty());
  EXPECT_EQ(kEightGroups, MaskGroups());
}

// ---- Paged decoder bring-up ---------------------------------------------------------------------

TEST_F(DecoderProgramme, PagedBringUp576) {
  Prepare(Board(4, {Paged(0x75)}));
  // With identifier 0x75 at 576 lines the bring-up returns 0 and does not touch the controller.
  EXPECT_EQ(0, PagedDecoderBringUp(*driver_, *state_, k576));
  EXPECT_EQ(0x75, state_->identifier.load());

  // Identification, then register 0x68 high and low on page 0x10.
  const std::vector<Landed> head = {{0x30, 0x10, 0xFF, 0x10}, {0x30, 0x10, 0xFF, 0x10}, {0x30, 0x10, 0x68, 0x10},
                                    {0x30, 0x10, 0x68, 0x00}};
  const std::vector<Landed> log = Log(kPagedDecoderChip);
  ASSERT_GT(log.size(), head.size());
  // The write pair to register 0x68 happens during identification, so it must come before any
  // table data.
  EXPECT_EQ(head, std::vector<Landed>(log.begin(), log.begin() + head.size()));

  // The page-0x12 table goes to registers 0 to 223 in order, then the channel and picture
  // defaults of the standard.
  const PagedStandardData &data = PagedProgrammeData(LineStandard::k576);
  const std::vector<RegisterValue> table = OnPage(kPagedDecoderChip, 0x12);
  ASSERT_GE(table.size(), static_cast<size_t>(kPagedTableBytes));
  // Indexing from table[0] relies on the table being the first thing written to page 0x12; later
  // writes to that page follow it.
  for (int r = 0; r < kPagedTableBytes; ++r) {
    EXPECT_EQ(r, table[r].reg);
    EXPECT_EQ(data.table[r], table[r].value) << r;
  }
  EXPECT_EQ(0x55, Reg(0x30, 0xAD, 0x12));
  EXPECT_EQ(0x8F, Reg(0x30, 0xDF, 0x12));
  // Even registers 0, 2, … 14 of page 0x13 all end up at 6.
  for (uint8_t r = 0; r <= 14; r += 2) EXPECT_EQ(6, Reg(0x30, r, 0x13));

  EXPECT_EQ(6, Reg(0x30, 0x22, 0x10));
  EXPECT_EQ(0x33, Reg(0x30, 0x31, 0x10));
  EXPECT_EQ(0x1B, Reg(0x30, 0x36, 0x10));  // the analog set-up's value replaces the front end's
  EXPECT_EQ(0x8F, Reg(0x30, 0x38, 0x10));
  EXPECT_EQ(0x88, Reg(0x30, 0x09, 0x11));  // output on, with bit 7 for this identifier
  EXPECT_EQ(0x10, Reg(0x30, kPageRegister));  // the page before the output set-up is back
  EXPECT_TRUE(Values(kControllerChip).empty());  // the stream is not started
}

TEST_F(DecoderProgramme, PagedBringUp480StartsTheStreamForIdentifier77) {
  Prepare(Board(3, {Paged(0x77)}));
  // For identifier 0x77 at 480 lines the bring-up returns -1 and also writes controller register
  // 74 with 0 and then 1.
  EXPECT_EQ(-1, PagedDecoderBringUp(*driver_, *state_, k480));
  // The 480-line programme selects page 0 before page 0x10.
  const std::vector<Landed> log = Log(kPagedDecoderChip);
  ASSERT_GT(log.size(), 6u);
  // log[4] is the first write after the four-write identification head: it selects page 0 while
  // the chip is still on page 0x10, and the next write selects 0x10 again from page 0.
  EXPECT_EQ((Landed{0x30, 0x10, 0xFF, 0x00}), log[4]);
  EXPECT_EQ((Landed{0x30, 0x00, 0xFF, 0x10}), log[5]);
  EXPECT_EQ(4, Reg(0x30, 0x22, 0x10));
  EXPECT_EQ(0x88, Reg(0x30, 0x31, 0x10));
  EXPECT_EQ(0x0A, Reg(0x30, 0x36, 0x10));
  EXPECT_EQ(0x8E, Reg(0x30, 0x38, 0x10));
  EXPECT_EQ(0x08, Reg(0x30, 0x09, 0x11));
  EXPECT_EQ(0x44, Reg(0x30, 0x2C, 0x12));
  EXPECT_EQ((std::vector<Landed>{{0x20, -1, 74, 0}, {0x20, -1, 74, 1}}), Values(kControllerChip));
}

TEST_F(DecoderProgramme, PagedIdentifier78SetsRegister23OffModel4) {
  Prepare(Board(3, {Paged(0x78)}));
  EXPECT_EQ(0, PagedDecoderBringUp(*driver_, *state_, k576));
  EXPECT_EQ(3, Reg(0x30, 0x23, 0x10));

  // The second Prepare uses a new driver and state, so the model-4 run shares nothing with the
  // model-3 run above.
  Prepare(Board(4, {Paged(0x78)}));
  EXPECT_EQ(0, PagedDecoderBringUp(*driver_, *state_, k576));
  for (const Landed &w : Values(kPagedDecoderChip)) EXPECT_FALSE(w.page == 0x10 && w.reg == 0x23);
}

TEST_F(DecoderProgramme, UnknownPagedIdentifierIsNotProgrammed) {
  Prepare(Board(3, {Paged(0x42)}));
  // An unrecognised identifier still makes Run return 8 and write all eight mask groups, but the
  // chip receives nothing beyond identification's 0x68 pair.
  EXPECT_EQ(8, Run(k576));
  EXPECT_EQ(0x42, state_->identifier.load());
  EXPECT_EQ((std::vector<Landed>{{0x30, 0x10, 0x68, 0x10}, {0x30, 0x10, 0x68, 0x00}}), Values(kPagedDecoderChip));
  EXPECT_EQ(kEightGroups, MaskGroups());
}

// ---- Kind-131 programme -------------------------------------------------------------------------

TEST_F(DecoderProgramme, Kind131RegisterByRegister) {
  for (int standard : {k576, k480}) {
    SCOPED_TRACE(standard);
    const LineStandard line = standard == k576 ? LineStandard::k576 : LineStandard::k480;
    Prepare(Board(50, {Kind131()}));
    EXPECT_EQ(4, Run(standard));
    // Model 50 programs the kind-131 chip one register at a time, so no block writes may appear.
    EXPECT_TRUE(devsim::BlockWrites(sim_).empty());
    // Pages 2, 4 and 5 must match their images byte for byte; pages 0, 1 and 3 get later writes
    // and are checked register by register below.
    for (int page : {2, 4, 5}) {
      const auto image = Kind131PageImage(line, page);
      for (int r = 0; r < kKind131PageBytes; ++r) EXPECT_EQ(image[r], Reg(0x30, r, page)) << page << ":" << r;
    }
    EXPECT_EQ(0x10, Reg(0x30, 0x56, 0));
    EXPECT_EQ(0x03, Reg(0x30, 0xCA, 1));
    EXPECT_EQ(0x92, Reg(0x30, 0x08, 1));
    EXPECT_EQ(standard == k480 ? 0x88 : Kind131PageImage(line, 0)[0x78], Reg(0x30, 0x78, 0));
    EXPECT_EQ(standard == k480 ? 8 : Kind131PageImage(line, 3)[0x2C], Reg(0x30, 0x2C, 3));

    // After the page images, page 1 takes the coefficient sequence before the five set-up
    // writes for 576 lines, after them for 480 lines.
    const std::vector<RegisterValue> page1 = OnPage(0x30, 1);
    ASSERT_GT(page1.size(), static_cast<size_t>(kKind131PageBytes) + 1);
    // Index kKind131PageBytes is the first page-1 write after the page image, whose register shows
    // which sequence came first.
    const RegisterValue first = page1[kKind131PageBytes];
    EXPECT_EQ(standard == k576 ? 0x48 : 0x06, first.reg);

    // Model 50 keeps every fourth frame dropped at full rate.
    EXPECT_EQ(kFourGroups, MaskGroups());
    // Registers 16 and 31 are the first and last bytes of groups 0 and 3.
    EXPECT_EQ(0x11, Reg(kControllerChip, 16));
    EXPECT_EQ(0x11, Reg(kControllerChip, 31));
  }
}

TEST_F(DecoderProgramme, Kind131PageImagesByBlockCommand) {
  Prepare(Board(52, {Kind131()}));
  EXPECT_EQ(4, Run(k576));
  const auto blocks = devsim::BlockWrites(sim_);
  // Model 52 sends one block command per page in page order, and each block must equal that page's
  // image.
  ASSERT_EQ(static_cast<size_t>(kKind131Pages), blocks.size());
  for (int page = 0; page < kKind131Pages; ++page) {
    const auto image = Kind131PageImage(LineStandard::k576, page);
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.end()), blocks[page]) << page;
  }
  // Confirms the simulator applied the block to the register file, not only logging it.
  EXPECT_EQ(Kind131PageImage(LineStandard::k576, 5)[0x10], Reg(0x30, 0x10, 5));
  EXPECT_LT(Values(kPagedDecoderChip).size(), 50u);  // no register-by-register images
}

}  // namespace
}  // namespace vexohw::test
