// Object and page lookup, the pick lists and object-tree operations on a page built with the data
// layer; and the sound channels of the general form through the recording wave-out output.
#include <gtest/gtest.h>

#include <fstream>

#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/project.h"
#include "autorun/ui/general_form.h"
#include "platform/audio_out.h"
#include "platform/debug_output.h"
#include "recording_ui.h"
#include "temp_folder.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

using test::Step;

// The fixture clears the globals and the project both before and after each test, so pages pushed
// into Project() by one test never reach the next.
class Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    ResetProject(false);
  }
  void TearDown() override {
    ResetProject(false);
    ResetGlobals();
  }
  // Creates the object at 0, 0 on the fixture's page and then overrides its generated name, so
  // tests can build duplicate names and gaps that automatic naming would not produce.
  AuObject *Add(AuObject *parent, int kind, const std::string &name) {
    AuObject *o = CreateObjectAt(parent, kind, 0, &page, 0);
    o->name = name;
    return o;
  }
  static std::vector<std::string> Names(const AuObject &parent) {
    std::vector<std::string> names;
    for (const auto &c : parent.children) names.push_back(c->name);
    return names;
  }
  RecordingUiScope ui;
  PageForm page;
};

// With two pages named "Start", the lookup returns the first index. It is case-sensitive, and an
// empty or unknown name gives -1.
TEST_F(Lookup, PagesByNameExactlyAndTheFirstOfTwins) {
  for (const char *name : {"Start", "Help", "Start"}) {
    Project().pages.push_back(std::make_unique<FormData>());
    Project().pages.back()->name = name;
  }
  const std::pair<std::string, int> cases[] = {{"Start", 0}, {"Help", 1}, {"help", -1}, {"", -1}, {"Nope", -1}};
  for (const auto &[name, index] : cases) EXPECT_EQ(FindPageByName(name), index) << name;
  // Moving index 0 to 2 takes the first "Start" to the end: Start, Help, Start becomes Help,
  // Start, Start.
  MovePage(0, 2);
  std::vector<std::string> names;
  ListPageNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Help", "Start", "Start"}));
  MovePage(0, 3);  // outside: nothing
  ListPageNames(names);
  EXPECT_EQ(names[0], "Help");
}

TEST_F(Lookup, ObjectsByPathAndPickLists) {
  AuObject &root = page.rootObject;
  AuObject *box = Add(&root, kGroupBox, "GroupBox1");
  Add(box, kButton, "Button1");
  AuObject *inner = Add(box, kPanel, "Inner");
  Add(inner, kLabel, "Label1");
  Add(&root, kSplitter, "Split");
  Add(&root, kButton, "Button1");
  page.statusPanels.push_back({});
  page.statusPanels.push_back({});

  // A path joins names from the top level with " - ". A nested object is not found by its own name
  // alone, and case must match.
  const std::pair<std::string, std::string> paths[] = {
      {"GroupBox1", "GroupBox1"}, {"GroupBox1 - Button1", "Button1"}, {"GroupBox1 - Inner - Label1", "Label1"},
      {"Button1", "Button1"}, {"Inner", ""}, {"Inner - Label1", ""}, {"groupbox1", ""}, {"", ""},
  };
  for (const auto &[path, name] : paths) {
    AuObject *found = FindObjectByPath(page, path);
    EXPECT_EQ(found ? found->name : "", name) << path;
  }
  // Two objects are named Button1; the bare path reaches the one at the top level, not the one
  // inside GroupBox1.
  EXPECT_EQ(FindObjectByPath(page, "Button1"), root.children.back().get());  // the top-level one

  std::vector<std::string> list;
  ListObjects(page, PickList::TextTargets, list);
  // The list runs depth first, with each parent before its children. The splitter is left out, and
  // the status bar's panels follow the objects, numbered from 0.
  EXPECT_EQ(list, (std::vector<std::string>{"GroupBox1", "GroupBox1 - Button1", "GroupBox1 - Inner", "GroupBox1 - Inner - Label1",
                                            "Button1", "StatusBar - Panel[0]", "StatusBar - Panel[1]"}));
  list.clear();
  ListObjects(page, PickList::ContainerObjects, list);
  EXPECT_EQ(list, (std::vector<std::string>{"GroupBox1", "GroupBox1 - Inner"}));
  list.clear();
  // Of all the objects here, only the label is offered for fading.
  ListObjects(page, PickList::FadeObjects, list);
  EXPECT_EQ(list, (std::vector<std::string>{"GroupBox1 - Inner - Label1"}));
  list.clear();
  ListObjects(page, PickList::BackColorObjects, list);
  // The buttons and the label have no back colour entry, but the splitter does.
  EXPECT_EQ(list, (std::vector<std::string>{"GroupBox1", "GroupBox1 - Inner", "Split"}));
  EXPECT_FALSE(PickListOffers(PickList::FontObjects, kSplitter));
  EXPECT_TRUE(PickListOffers(PickList::FontObjects, kGroupBox));
  // The text is split at CRLF. An empty line does not count as a match for an empty name.
  EXPECT_TRUE(IsLineInList("a\r\n\r\nb c\r\n", "b c"));
  EXPECT_FALSE(IsLineInList("a\r\n\r\n", ""));
}

TEST_F(Lookup, NamesPlacesAndOrderOfChildren) {
  AuObject &root = page.rootObject;
  Add(&root, kLabel, "Label1");
  Add(&root, kLabel, "Label3");
  // The lowest free number wins: with Label1 and Label3 taken, the name is Label2. A null parent
  // gives the fixed fallback name.
  EXPECT_EQ(UniqueChildName(&root, kLabel), "Label2");
  EXPECT_EQ(UniqueChildName(nullptr, kLabel), "UnKnowObject");
  Add(&root, kLabel, "Label1");
  // The second Label1, at index 2, is renamed to the first free name.
  MakeChildNameUnique(root, 2);
  EXPECT_EQ(root.children[2]->name, "Label2");
  MakeChildNameUnique(root, 9);  // outside: nothing

  Globals().snapToGrid = true;
  // With snapping on, the point is moved to the grid: 13 goes up to 16 and 11 down to 8. The
  // control gets the snapped left too. As the first group box, it is named GroupBox1.
  AuObject *snapped = CreateObjectAt(&root, kGroupBox, 13, &page, 11);
  EXPECT_EQ(snapped->name, "GroupBox1");
  EXPECT_EQ(snapped->left, 16);
  EXPECT_EQ(snapped->top, 8);
  EXPECT_EQ(snapped->control->left, 16);
  Globals().gridSizeX = 0;  // a damaged grid size snaps to whole pixels
  EXPECT_EQ(CreateObjectAt(&root, kGroupBox, 13, &page, 11)->left, 13);
  EXPECT_EQ(CreateObjectAt(nullptr, kGroupBox, 0, &page, 0), nullptr);

  AuObject parent;
  Add(&parent, kGroupBox, "A");
  Add(&parent, kPanel, "B");
  Add(&parent, kScrollBox, "C");
  // A is moved from the front to the last index.
  MoveChildObject(parent, 0, 2);
  EXPECT_EQ(Names(parent), (std::vector<std::string>{"B", "C", "A"}));
  Add(&parent, kLabel, "L");
  Add(&parent, kSplitter, "S");
  // The label and the splitter move to the front. Each group keeps its earlier relative order.
  OrderChildObjects(parent);
  EXPECT_EQ(Names(parent), (std::vector<std::string>{"L", "S", "B", "C", "A"}));
  MoveChildObject(parent, 4, 0);  // in front of the drawn-by-parent kinds: undone by the partition
  EXPECT_EQ(Names(parent), (std::vector<std::string>{"L", "S", "A", "B", "C"}));
}

// A WAV file of 16-bit mono at 8000 samples a second lasting ms.
void WriteWave(const std::string &path, int ms) {
  // Sixteen-bit mono at 8000 Hz is 16000 bytes a second, so 300 ms gives 4800 data bytes and 100
  // ms gives 1600.
  const uint32_t bytes = 8000 * 2 * ms / 1000;
  std::vector<uint8_t> f;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { f.push_back(uint8_t(v)); f.push_back(uint8_t(v >> 8)); };
  auto tag = [&](const char *t) { f.insert(f.end(), t, t + 4); };
  // The RIFF size counts the 36 header bytes that follow it plus the data.
  tag("RIFF"); u32(36 + bytes); tag("WAVE");
  // The fmt chunk gives PCM format 1, one channel, 8000 Hz, 16000 bytes a second, 2-byte blocks
  // and 16 bits.
  tag("fmt "); u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
  tag("data"); u32(bytes);
  // The samples are only a repeating pattern; the tests check lengths, never content.
  for (uint32_t i = 0; i < bytes; ++i) f.push_back(uint8_t(i * 7));
  WriteFile(path, f);
}

class Sounds : public ::testing::Test {
 protected:
  // The form member is constructed before SetUp runs; the first test checks that it is the form
  // GeneralForm() returns.
  void SetUp() override {
    test::App();
    WriteWave(folder / "tone.wav", 300);
    WriteWave(folder / "other.wav", 100);
  }
  TempFolder folder;
  plat::ScopedManualClock clock;
  plat::ScopedAudioRecording audio;
  GeneralFormData form;
};

TEST_F(Sounds, ALoopingSoundRestartsWithinASecondUntilStopped) {
  ASSERT_EQ(GeneralForm(), &form);
  PlaySoundChannel(0, folder / "tone.wav", true);
  EXPECT_TRUE(form.Playing(0));
  EXPECT_TRUE(form.Player(0).Playing());
  EXPECT_EQ(audio.recording().Opens(), 1);
  // The 300 ms tone has ended, but the restart waits until one second has passed in all.
  Step(clock, 300);
  EXPECT_FALSE(form.Player(0).Playing());  // ended; the loop waits for the form's timer
  Step(clock, 700);
  EXPECT_TRUE(form.Player(0).Playing());
  EXPECT_EQ(audio.recording().Opens(), 2);
  // Each of the two plays writes the full 4800 data bytes.
  EXPECT_EQ(audio.recording().Bytes().size(), 2u * 4800);

  // Stopping turns Loop off while the Playing flag stays set, so three more seconds open nothing.
  StopSoundChannel(0);
  EXPECT_TRUE(form.Playing(0));  // Playing keeps its value
  EXPECT_FALSE(form.Loop(0));
  Step(clock, 1000, 3);
  EXPECT_EQ(audio.recording().Opens(), 2);  // no restart after StopSound
}

TEST_F(Sounds, ChannelsReplaceAndFailSilently) {
  PlaySoundChannel(1, folder / "tone.wav", false);
  PlaySoundChannel(1, folder / "other.wav", false);  // stops the first, plays the second
  // Replacing the first sound closes it once, and the last block holds other.wav's 1600 bytes.
  EXPECT_EQ(audio.recording().Opens(), 2);
  EXPECT_EQ(audio.recording().Closes(), 1);
  EXPECT_EQ(audio.recording().Blocks().back().bytes.size(), 1600u);
  Step(clock, 1000, 2);
  EXPECT_EQ(audio.recording().Opens(), 2);  // not looping

  PlaySoundChannel(2, folder / "tone.wav", true);
  PlaySoundChannel(2, folder / "missing.wav", true);  // stops what played, plays nothing
  EXPECT_FALSE(form.Playing(2));
  EXPECT_FALSE(form.Player(2).Playing());
  // A short file with an .mp3 name that is not a WAV file is refused; the channel stays off, and
  // the log says why.
  WriteFile(folder / "song.mp3", {'I', 'D', '3', 4, 0});
  plat::DebugCapture log;
  PlaySoundChannel(2, folder / "song.mp3", false);
  EXPECT_FALSE(form.Playing(2));
  EXPECT_TRUE(log.Contains("no WAV file"));

  const int opens = audio.recording().Opens();
  // Channels -1 and 3 are not played, and stopping -1 does nothing; the open count stays where it
  // was.
  PlaySoundChannel(-1, folder / "tone.wav", false);  // no such channel: nothing
  PlaySoundChannel(3, folder / "tone.wav", false);
  StopSoundChannel(-1);
  EXPECT_EQ(audio.recording().Opens(), opens);

  PlaySoundChannel(0, folder / "tone.wav", false);
  PlaySoundChannel(1, folder / "tone.wav", false);
  // Both channels 0 and 1 stop at once.
  StopAllSounds();
  EXPECT_FALSE(form.Player(0).Playing());
  EXPECT_FALSE(form.Player(1).Playing());
}

}  // namespace
}  // namespace autorun
