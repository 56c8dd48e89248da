// The record file list over a day the station's record-table code wrote: the rows newest first,
// the double click that plays, "Save As" that copies real record files (bytes compared, ffprobe
// reads the copy), and the paths that are never copied.
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ffprobe_avi.h"
#include "platform/ui/message_box.h"
#include "recplayer/widgets/day_buckets.h"
#include "recplayer/widgets/record_copy.h"
#include "recplayer/widgets/record_file_list.h"
#include "recplayer/widgets/time_bar.h"
#include "widgets_fixture.h"

namespace recplayer {
namespace {

using test::At;
using test::Day;

std::string ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class RecordFileListTest : public test::WidgetsTest {
 protected:
  RecordFileListTest() {
    std::filesystem::create_directories(target_);
    list_.m_chooseFolder = [this](QWidget *) { return chosen_; };
  }
  ~RecordFileListTest() override { std::filesystem::remove_all(target_); }

  // Loads the day into the buckets as the time bar does.
  void Load(const OleDateTime &day) {
    CPlayerToolBar bar(store_, buckets_);
    ASSERT_EQ(1, bar.StartTimeBarQuery(day));
    bar.WaitTimeBarQuery();
  }
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> texts;
    for (int row = 0; row < list_.List()->topLevelItemCount(); ++row)
      texts.push_back(list_.List()->CellText(row, column).toStdString());
    return texts;
  }

  const std::string target_ = folders_.Path() + "/chosen";
  std::string chosen_ = target_;
  test::WindowLinkRecorder link_;
  CRecFileList list_{store_, buckets_, &link_};
};

TEST_F(RecordFileListTest, ListsTheChannelsFilesNewestFirstAndPlaysOne) {
  StationRow(4, At(2012, 3, 1, 10, 0, 5), 60);
  StationRow(4, At(2012, 3, 1, 10, 30, 0), 60);
  StationRow(4, At(2012, 3, 1, 11, 2, 0), 60);
  StationRow(5, At(2012, 3, 1, 10, 15, 0), 60);  // another channel
  Load(Day(2012, 3, 1));

  list_.m_nChannel = 4;
  list_.show();
  EXPECT_EQ((std::vector<std::string>{"5", "5", "5"}), Column(CRecFileList::kColChannel));
  EXPECT_EQ((std::vector<std::string>{"11:02:00", "10:30:00", "10:00:05"}), Column(CRecFileList::kColStart));
  EXPECT_EQ((std::vector<std::string>{"0", "1", "0"}), Column(CRecFileList::kColIndex));
  EXPECT_EQ(RecordFileNameOf(Column(CRecFileList::kColPath)[0]), "05CH20120301110200.avi");
  EXPECT_EQ(3, list_.List()->selectedItems().size());  // every row selected after opening

  // A double click plays the first selected row and keeps the dialog open.
  list_.List()->clearSelection();
  list_.List()->topLevelItem(1)->setSelected(true);
  const QRect row1 = list_.List()->visualItemRect(list_.List()->topLevelItem(1));
  QTest::mouseDClick(list_.List()->viewport(), Qt::LeftButton, {}, row1.center());
  ASSERT_EQ(1u, link_.entries.size());
  EXPECT_EQ(4, link_.entries[0].channel);
  EXPECT_EQ(10, link_.entries[0].hour);
  EXPECT_EQ(1, link_.entries[0].entry);
  EXPECT_TRUE(list_.isVisible());
  EXPECT_EQ((std::vector<int>{4}), link_.panes);

  // Closing makes the channel's pane the current one; an empty channel lists nothing.
  list_.reject();
  EXPECT_EQ((std::vector<int>{4, 4}), link_.panes);
  list_.m_nChannel = 9;
  list_.show();
  EXPECT_EQ(0, list_.List()->topLevelItemCount());
  EXPECT_FALSE(list_.PlayListedFile());
  EXPECT_EQ(0, list_.SaveSelectedFiles());
}

TEST_F(RecordFileListTest, SaveAsCopiesTheSelectedRecordFiles) {
  // Two real record files of channel 2 made by ffmpeg where the station keeps them.
  std::vector<std::string> paths;
  for (int minute : {0, 20}) {
    const std::string path = StationRow(2, At(2012, 3, 1, 9, minute, 0), 2);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(0, std::system(("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=176x144:rate=25 -t 2 -c:v mpeg4 "
                              "-vtag XVID -y '" + path + "'").c_str()));
    paths.push_back(path);
  }
  Load(Day(2012, 3, 1));
  list_.m_nChannel = 2;
  list_.show();

  // Cancelled: nothing is copied.
  chosen_.clear();
  EXPECT_EQ(-1, list_.SaveSelectedFiles());
  chosen_ = target_;

  // A file of the same name in the folder is replaced only when the user says so: asked through
  // the yes/no box with its name.
  const std::string existing = target_ + "/" + RecordFileNameOf(paths[0]);
  test::StoreFolders::WriteFile(existing, "old");
  std::vector<std::string> asked;
  int answer = plat::ui::IDNO;
  const auto previous = plat::ui::SetMessageBoxHook([&](const std::string &text, const std::string &, unsigned type) {
    asked.push_back(text);
    EXPECT_EQ(plat::ui::MB_YESNO, type & 0xF);
    return answer;
  });
  EXPECT_EQ(1, list_.SaveSelectedFiles());
  EXPECT_EQ("old", ReadBytes(existing));
  ASSERT_EQ(1u, asked.size());
  EXPECT_NE(std::string::npos, asked[0].find(RecordFileNameOf(paths[0]))) << asked[0];
  answer = plat::ui::IDYES;
  EXPECT_EQ(2, list_.SaveSelectedFiles());
  EXPECT_EQ(3u, asked.size());  // both files exist now
  plat::ui::SetMessageBoxHook(previous);
  for (const std::string &path : paths) {
    const std::string copy = target_ + "/" + RecordFileNameOf(path);
    EXPECT_EQ(ReadBytes(path), ReadBytes(copy));
    avi::test::Probe probe = avi::test::ProbeAvi(copy);
    ASSERT_EQ(1u, probe.streams.size()) << probe.raw;
    EXPECT_EQ("mpeg4", probe.streams[0]["codec_name"]);
    EXPECT_EQ(50u, probe.packets.size());
  }
}

TEST_F(RecordFileListTest, CopiesStayInsideTheirFolders) {
  const std::string inside = folders_.VideoPath("CH01/20120301/01_20120301_090000.avi");
  test::StoreFolders::WriteFile(inside, "record");
  const std::string outside = folders_.Path() + "/secret.txt";
  test::StoreFolders::WriteFile(outside, "secret");

  // Sources: only files of the record folders, however the path is written.
  EXPECT_FALSE(CopyRecordFile(store_, outside, target_));
  EXPECT_FALSE(CopyRecordFile(store_, folders_.VideoFolder() + "/../../secret.txt", target_));
  std::filesystem::create_symlink(outside, folders_.VideoFolder() + "/CH01/20120301/link.avi");
  EXPECT_FALSE(CopyRecordFile(store_, folders_.VideoFolder() + "/CH01/20120301/link.avi", target_));
  EXPECT_FALSE(std::filesystem::exists(target_ + "/secret.txt"));
  EXPECT_FALSE(std::filesystem::exists(target_ + "/link.avi"));

  // Destination: a link of the file's name in the chosen folder is not followed out of it.
  std::filesystem::create_symlink(outside, target_ + "/01_20120301_090000.avi");
  EXPECT_FALSE(CopyRecordFile(store_, inside, target_));
  EXPECT_EQ("secret", ReadBytes(outside));
  std::filesystem::remove(target_ + "/01_20120301_090000.avi");

  // A file copied onto itself is left whole.
  EXPECT_FALSE(CopyRecordFile(store_, inside, std::filesystem::path(inside).parent_path().string()));
  EXPECT_EQ("record", ReadBytes(inside));
  EXPECT_TRUE(CopyRecordFile(store_, inside, target_));
  EXPECT_EQ("record", ReadBytes(target_ + "/01_20120301_090000.avi"));

  // The name is the text after the last separator, a backslash included.
  EXPECT_EQ("a.avi", RecordFileNameOf("C:\\DVR_Record\\Video\\a.avi"));
  EXPECT_EQ("plain.avi", RecordFileNameOf("plain.avi"));
}

}  // namespace
}  // namespace recplayer
