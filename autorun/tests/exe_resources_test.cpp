// The icon and version texts of a program file, read from and rewritten in copies of the built
// program: texts keep their stored length, the icon block takes any valid icon file up to 1 MiB,
// failures change nothing, and the rewritten program still starts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "autorun/exe_resources.h"
#include "autorun/globals.h"
#include "autorun/startup.h"
#include "autorun/stream.h"
#include "autorun/version_info.h"
#include "byte_builder.h"
#include "platform/byte_order.h"
#include "platform/system.h"
#include "recording_ui.h"
#include "run_program.h"
#include "temp_folder.h"

namespace autorun {
namespace {

namespace fs = std::filesystem;

struct Image {
  uint8_t width, height, colors;
  std::vector<uint8_t> data;
};

// An icon file of the images, in order, their data after the directory.
std::vector<uint8_t> IconFile(const std::vector<Image> &images) {
  Bytes b;
  b.u16(0).u16(1).u16(static_cast<uint16_t>(images.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (const Image &i : images) {
    b.u8(i.width).u8(i.height).u8(i.colors).u8(0).u16(1).u16(i.colors ? 4 : 32);
    b.u32(static_cast<uint32_t>(i.data.size())).u32(offset);
    offset += static_cast<uint32_t>(i.data.size());
  }
  for (const Image &i : images) b.raw(i.data);
  return b.b;
}

// Where the named section of a program file begins.
uint64_t SectionOffset(const std::string &file, const char *name) {
  FileStream in(file, FileStream::Mode::Read);
  ElfSection section;
  EXPECT_EQ(FindElfSection(in, name, section), ElfLookup::Found);
  return section.offset;
}

std::string Padded(const std::string &text, size_t n) { return text + std::string(n - text.size(), ' '); }

class ExeResources : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    shipped = plat::ProgramFile("autorun");
    ASSERT_TRUE(FileExists(shipped));
    copy = folder / "autorun";
    fs::copy_file(shipped, copy);
  }
  void TearDown() override { ResetGlobals(); }

  // The message of the ExeError that body throws; empty when it throws none.
  template <typename Body>
  std::string ErrorOf(Body &&body) {
    try {
      body();
    } catch (const ExeError &e) {
      return e.what();
    }
    return {};
  }

  TempFolder folder;
  RecordingUiScope ui;
  std::string shipped, copy;
};

TEST_F(ExeResources, VersionTextsKeepTheirStoredLength) {
  std::string description, company, legal;
  Picture icon;
  ASSERT_TRUE(GetExeInfo(copy, description, company, legal, icon)) << ui.Texts();
  EXPECT_EQ(description, "AutoRun CD menu player");
  EXPECT_EQ(company, "");
  EXPECT_EQ(legal, "");
  const auto size = fs::file_size(copy);

  // The designer pads to 100; a shorter text leaves the rest, a longer one is cut at 100, never
  // inside a character.
  const std::string longText(120, 'L');
  const std::string accented = std::string(99, 'x') + "é";
  SetExeVersionStrings(copy, "ABC", Padded("Menu of the disc", 100), longText);
  VersionTexts texts;
  ASSERT_TRUE(ReadVersionTexts(copy, texts));
  EXPECT_EQ(texts.companyName, Padded("ABC", 100));
  EXPECT_EQ(texts.fileDescription, Padded("Menu of the disc", 100));
  EXPECT_EQ(texts.legalCopyright, std::string(100, 'L'));
  SetExeVersionStrings(copy, Padded("ACME Discs", 100), accented, "(c) ACME");
  ASSERT_TRUE(ReadVersionTexts(copy, texts));
  EXPECT_EQ(texts.fileDescription, std::string(99, 'x') + " ");
  EXPECT_EQ(texts.legalCopyright, "(c) ACME" + std::string(92, 'L'));
  ASSERT_TRUE(GetExeInfo(copy, description, company, legal, icon));
  EXPECT_EQ(company, "ACME Discs");
  EXPECT_EQ(texts.fileVersion, GetFileVersionText(shipped));

  // The file name decides the mode: the designer's copy, then the single-file player's blanks.
  const std::string designer = folder / "cantiva";
  fs::copy_file(copy, designer);
  SetExeOriginalFilename(designer, "Cantiva.exe");
  EXPECT_EQ(GetOriginalFilename(designer), "Cantiva.exe   ");
  EXPECT_EQ(DecideModeOfProgram(designer), RunMode::Designer);
  SetExeOriginalFilename(designer, std::string(15, ' '));
  EXPECT_EQ(GetOriginalFilename(designer), std::string(14, ' '));
  EXPECT_EQ(DecideModeOfProgram(designer), RunMode::SingleFilePlayer);
  EXPECT_EQ(fs::file_size(copy), size);
  EXPECT_EQ(fs::file_size(designer), size);
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

TEST_F(ExeResources, RefusedProgramFilesStayUnchanged) {
  WriteFile(folder / "text", {'h', 'e', 'l', 'l', 'o'});
  Bytes elf32;
  elf32.raw({0x7F, 'E', 'L', 'F', 1, 1, 1, 0}).raw(std::vector<uint8_t>(56, 0));
  WriteFile(folder / "elf32", elf32.b);
  // A copy whose version block lost its magic.
  std::vector<uint8_t> damaged = ReadFile(shipped);
  damaged[SectionOffset(shipped, kVersionSection)]++;
  WriteFile(folder / "damaged", damaged);
  const std::string self = plat::ProgramFile("autorun_package_tests");  // an ELF program without the blocks

  struct Case {
    std::string file, error;
  };
  const std::vector<Case> cases = {
      {folder / "missing", "No such file or directory"},
      {folder / "text", "Resource update error: File isn't an EXE file (1)"},
      {folder / "elf32", "Resource update error: File isn't a 64-bit ELF file (1)"},
      {self, "Resource update error: Can't find resource (1)"},
      {folder / "damaged", "Resource update error: Unexpected version resource format (1)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> before = ReadFile(c.file);
    EXPECT_EQ(ErrorOf([&] { SetExeOriginalFilename(c.file, "x"); }), c.error);
    EXPECT_EQ(ErrorOf([&] { SetExeVersionStrings(c.file, "a", "b", "c"); }), c.error);
    EXPECT_EQ(ReadFile(c.file), before);
  }
  try {
    SetExeOriginalFilename(folder / "missing", "x");
  } catch (const ExeFileError &e) {
    EXPECT_EQ(e.ErrorCode(), ENOENT);
  }

  // The icon reader: nothing for a missing file, errors for files that are no such program.
  Picture icon;
  EXPECT_EQ(ErrorOf([&] { LoadExeIcon(icon, folder / "missing"); }), "");
  EXPECT_TRUE(icon.Empty());
  EXPECT_EQ(ErrorOf([&] { LoadExeIcon(icon, folder / "text"); }), "Not an ELF executable file");
  EXPECT_EQ(ErrorOf([&] { LoadExeIcon(icon, self); }), "No resources in this file.");
  EXPECT_EQ(ErrorOf([&] { ReplaceExeIcon(self, folder / "missing"); }), "No such file or directory");
  WriteFile(folder / "one.ico", IconFile({{32, 32, 0, {1, 2, 3}}}));
  EXPECT_EQ(ErrorOf([&] { ReplaceExeIcon(self, folder / "one.ico"); }), "Resource update error: FindResource failed (1)");
  // GetExeInfo shows the reader's error instead of letting it end the program.
  std::string description, company, legal;
  EXPECT_FALSE(GetExeInfo(folder / "text", description, company, legal, icon));
  EXPECT_EQ(ui.Texts(), "Error: Not an ELF executable file\n");
}

TEST_F(ExeResources, IconReadAndReplaced) {
  // The build's own icon: one 32 x 32 image that a real decoder reads.
  Picture icon;
  LoadExeIcon(icon, copy);
  ASSERT_EQ(icon.className, "TIcon");
  WriteFile(folder / "built.ico", icon.bytes);
  const std::string probe = "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                            (folder / "built.ico") + "' 2>&1";
  std::FILE *pipe = popen(probe.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  const size_t got = std::fread(line, 1, sizeof line - 1, pipe);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(std::string(line, got), "bmp,32,32\n");

  // The member shown: the 32 x 32 image with the most data, else 48 x 48, then 16 x 16, then any.
  const Image small{16, 16, 0, std::vector<uint8_t>(300, 1)}, c16{32, 32, 16, std::vector<uint8_t>(100, 2)},
      c256{32, 32, 0, std::vector<uint8_t>(200, 3)}, big{48, 48, 0, std::vector<uint8_t>(50, 4)},
      huge{0, 0, 0, std::vector<uint8_t>(400, 5)};
  struct Case {
    const char *name;
    std::vector<Image> images;
    size_t chosen;
  };
  const std::vector<Case> cases = {
      {"16, 32 of 16 colours, 32", {small, c16, c256}, 2},
      {"48 and 16", {small, big}, 1},
      {"16 only", {small}, 0},
      {"256 and 32", {huge, c16}, 1},
      {"256 only", {huge}, 0},
  };
  const auto size = fs::file_size(copy);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(folder / "new.ico", IconFile(c.images));
    ReplaceExeIcon(copy, folder / "new.ico");
    LoadExeIcon(icon, copy);
    EXPECT_EQ(icon.bytes, IconFile({c.images[c.chosen]}));
    EXPECT_EQ(fs::file_size(copy), size);
  }

  // The size limit is 1 MiB; an image past the end, a program and a short file are refused.
  const std::vector<uint8_t> full = IconFile({{32, 32, 0, std::vector<uint8_t>(kMaxIconFileSize - 22, 7)}});
  ASSERT_EQ(full.size(), kMaxIconFileSize);
  WriteFile(folder / "full.ico", full);
  ReplaceExeIcon(copy, folder / "full.ico");
  LoadExeIcon(icon, copy);
  EXPECT_EQ(icon.bytes, full);

  std::vector<uint8_t> tooLarge = full;
  tooLarge.push_back(0);
  std::vector<uint8_t> pastEnd = IconFile({small, c16});
  pastEnd.pop_back();
  std::vector<uint8_t> wraps = IconFile({small});
  wraps[6 + 12] = 0xFF, wraps[6 + 13] = 0xFF, wraps[6 + 14] = 0xFF, wraps[6 + 15] = 0xFF;
  struct Refused {
    const char *name;
    std::vector<uint8_t> file;
    const char *error;
  };
  const std::vector<Refused> refused = {
      {"one byte over 1 MiB", tooLarge, "Resource update error: Icon file is too large"},
      {"last image past the end", pastEnd, "Resource update error: Icon file is invalid"},
      {"offset wrapping around", wraps, "Resource update error: Icon file is invalid"},
      {"a program", {'M', 'Z', 0, 0, 0, 0, 0, 0}, "Resource update error: Icon file is invalid"},
      {"shorter than its header", {0, 0, 1, 0, 1}, "Resource update error: Icon file is invalid"},
      {"directory cut", Bytes().u16(0).u16(1).u16(2).raw(std::vector<uint8_t>(16, 0)).b,
       "Resource update error: Icon file is invalid"},
  };
  const std::vector<uint8_t> before = ReadFile(copy);
  for (const Refused &r : refused) {
    SCOPED_TRACE(r.name);
    WriteFile(folder / "bad.ico", r.file);
    EXPECT_EQ(ErrorOf([&] { ReplaceExeIcon(copy, folder / "bad.ico"); }), r.error);
    EXPECT_EQ(ReadFile(copy), before);
  }

  // A block whose stored length lies gives no icon rather than a read past the block.
  std::vector<uint8_t> lying = before;
  plat::PutLe32(lying.data() + SectionOffset(copy, kIconSection) + 16, kMaxIconFileSize + 1);
  WriteFile(folder / "lying", lying);
  LoadExeIcon(icon, folder / "lying");
  EXPECT_TRUE(icon.Empty());
}

// After its texts and icon were rewritten the program still starts as a folder player and plays
// the project beside it.
TEST_F(ExeResources, RewrittenProgramStillRuns) {
  SetExeVersionStrings(copy, Padded("ACME", 100), Padded("Menu", 100), Padded("(c)", 100));
  SetExeOriginalFilename(copy, "autorun.exe");
  WriteFile(folder / "new.ico", IconFile({{48, 48, 0, std::vector<uint8_t>(5000, 9)}}));
  ReplaceExeIcon(copy, folder / "new.ico");
  EXPECT_EQ(DecideModeOfProgram(copy), RunMode::FolderPlayer);
  ASSERT_TRUE(SaveOnePageProject(folder.path()));
  RunningProgram run(copy, {});
  EXPECT_TRUE(run.ReadUntil("page Start shown")) << run.log();
  EXPECT_EQ(run.Stop(), 0) << run.log();
}

}  // namespace
}  // namespace autorun
