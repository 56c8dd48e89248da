// Start-up and exit orders of the station against a recording double of the capture library and
// doubles of the window and the services, with the real settings files, database, record storage,
// recorder and capture control in a temporary program folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "station/app/station_app.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/string_table.h"
#include "station/mail/alarm_mail.h"
#include "station_doubles.h"
#include "temp_program_folder.h"

namespace station::app::test {
namespace {

using Lines = std::vector<std::string>;

// The calls that make the order: every call of the doubles, and the capture library's start,
// stop, registration and preview calls (not the per-channel settings).
Lines Milestones(const Lines &calls) {
  // Capture calls that count as milestones. Calls not named here, such as per-channel settings,
  // are dropped, so the expected lists below only fix start, stop, registration and preview order.
  static const std::set<std::string> kCapture = {
      "InitDSPs", "DeInitDSPs", "ConfigSubChannelSplit", "SetDisplayCard_Mode", "ChannelOpen", "ChannelClose",
      "StartDsp", "StopDsp", "StartDMA", "StartVideoCapture", "StopVideoCapture", "SetLogoDisplayMode",
      "RegisterStreamDirectReadCallback", "RegisterSubStreamDirectReadCallback",
      "RegisterSubQCIFStreamDirectReadCallback", "StartVideoPreview", "Set_Sys_PowerDown"};
  Lines kept;
  for (const auto &call : calls) {
    // The name is the text before the first '('. When there is none, find gives npos and substr
    // keeps the whole string: "InitDSPs()" gives "InitDSPs", and "shell.BuildUi" stays as it is.
    const std::string name = call.substr(0, call.find('('));
    // Every double's call carries a "shell.", "net.", "alarm." or "output." prefix, so a dot in
    // the name keeps it. A capture call is kept only if it is in kCapture.
    if (name.find('.') != std::string::npos || kCapture.count(name)) kept.push_back(call);
  }
  return kept;
}

// Concatenates the pieces in the order given, so each case's expected list reads as a sequence of
// named phases.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const auto &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// What every start records up to InitDSPs. InitDSPs comes last, so its answer (c.boards) decides
// which of the pieces below follow.
const Lines kBeforeCapture = {
    "shell.BuildUi", "shell.AddTrayIcon", "shell.ResetViews", "ConfigSubChannelSplit(16,2)",
    "SetDisplayCard_Mode(0)", "RegisterStreamDirectReadCallback(p,p)", "RegisterSubStreamDirectReadCallback(p,p)",
    "RegisterSubQCIFStreamDirectReadCallback(p,p)", "shell.StartClockTimer", "shell.ShowChannelViews", "InitDSPs()"};
// Two channels, because GetTotalChannels answers 2. The layout is set for the count before any
// ChannelOpen.
const Lines kTwoChannelsOpened = {"shell.LayOutForChannels(2)", "ChannelOpen(0)", "ChannelOpen(1)",
                                  "StartVideoPreview(0,p,p,0,0,0)", "StartVideoPreview(1,p,p,0,0,0)"};
// Both DSPs start, then both DMAs; each channel's StartVideoCapture is followed at once by its own
// SetLogoDisplayMode.
const Lines kCaptureStarted = {"StartDsp(0)", "StartDsp(1)", "StartDMA(0)", "StartDMA(1)",
                               "StartVideoCapture(0)", "SetLogoDisplayMode(0)", "StartVideoCapture(1)",
                               "SetLogoDisplayMode(1)"};
// Live server on 9600 and playback server on 9602: the ports of the saved default settings.
const Lines kServersStarted = {"net.StartNetCtl", "net.StartLiveServer(9600)", "net.StartPlaybackServer(9602)"};
const Lines kWorkersStarted = {"alarm.Start", "shell.StopPageRotation"};
// Appears only in starts that go on; the cancelled and refused cases skip it.
const Lines kEveryStart = {"shell.PostStartupMode", "output.RegisterRawFrameCallbacks",
                           "output.WriteVirtualCameraRegistry"};
// Closes every start, even one that already called EndDialog. The 0 is the logged-out state, since
// no case logs in before InitDialog.
const Lines kInitEnd = {"shell.CloseSplash", "shell.PlaceStateButtons(0)"};
// Stop order when channels were opened: capture per channel, then DSPs, then channel handles, then
// the library, then the panels.
const Lines kCaptureReleased = {"StopVideoCapture(0)", "StopVideoCapture(1)", "StopDsp(0)", "StopDsp(1)",
                                "ChannelClose(0)", "ChannelClose(1)", "DeInitDSPs()", "shell.DestroyPanels"};
// The exit first hides windows and stops the workers and network services, before any capture
// call.
const Lines kExitStops = {"shell.HideMainWindow", "shell.CloseFloatingWindows", "alarm.Stop", "net.StopNetCtl",
                          "net.StopNetServices", "net.StopWebServer", "output.UnregisterRawFrameCallbacks"};
const Lines kExitEnd = {"shell.DestroyChannelTree", "shell.EndDialog"};

struct OrderCase {
  const char *name;
  int boards;        // InitDSPs' answer: boards found, 0 none, -2 no display driver
  int boxAnswer;     // the no-capture box
  int netCtlAnswer;  // StartNetCtl
  bool webAndNoP2P;  // web service on, P2P off
  Lines start;       // InitDialog
  Lines exit;        // then the exit command (empty: the start already ended the run)
};

// One run of CallsInOrder per OrderCase below.
class StartupOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(StartupOrder, CallsInOrder) {
  const OrderCase &c = GetParam();
  // The real settings files, database and record storage live in this temporary folder for the
  // test's lifetime. The manual clock keeps time from moving on its own.
  TempProgramFolder folder;
  plat::ScopedManualClock clock;
  {
    // Saved before StationApp exists, so InitDialog loads these values rather than defaults. Web
    // service and P2P are set as opposites, so each case takes exactly one of the two branches.
    StationConfig config{};
    SetDefaultConfig(config, kLangEnglish);
    config.global.bFirstStart = 0;
    config.global.bWebService = c.webAndNoP2P;
    config.global.bP2P = !c.webAndNoP2P;
    ASSERT_TRUE(SaveStationConfig(config));
  }
  // Calls() is one log shared by the capture double and all the doubles below, so it is cleared
  // before the answers are set and the run starts.
  Calls().Clear();
  Calls().SetAnswer("InitDSPs", c.boards);
  Calls().SetAnswer("GetTotalChannels", 2);
  // Each ChannelOpen answers with its first argument, so channel 0 opens as handle 0 and channel 1
  // as handle 1.
  Calls().SetAnswer("ChannelOpen", [](const std::vector<long long> &args) { return args.at(0); });
  StationCaptureApi capture;
  FillRecordingCapture(capture);
  RecordingShell shell;
  shell.messageBoxAnswer = c.boxAnswer;
  RecordingNetwork network;
  network.netCtlAnswer = c.netCtlAnswer;
  RecordingAlarmWorker alarms;
  RecordingStreamOutput output;
  // The capture API and the shell are required; the other parts are set field by field below.
  StationParts parts{capture, shell};
  // The app owns what this factory returns. A forwarding wrapper lets the test keep its own
  // RecordingNetwork, with the netCtlAnswer set on it, while the app may destroy the wrapper.
  parts.makeNetwork = [&network](StationConfig &, UserStore &, CaptureChannels &) {
    struct Borrowed final : NetworkServices {
      explicit Borrowed(NetworkServices &n) : n(n) {}
      int StartWebServer(const GlobalConfig &g) override { return n.StartWebServer(g); }
      void StopWebServer() override { n.StopWebServer(); }
      int StartNetCtl() override { return n.StartNetCtl(); }
      int StopNetCtl() override { return n.StopNetCtl(); }
      bool StartLiveServer(int p) override { return n.StartLiveServer(p); }
      bool StartPlaybackServer(int p) override { return n.StartPlaybackServer(p); }
      int StartP2P() override { return n.StartP2P(); }
      int StopP2P() override { return n.StopP2P(); }
      int StopNetServices() override { return n.StopNetServices(); }
      // Not forwarded: the wrapper never hands out a fan-out.
      LiveFanOut *FanOut() override { return nullptr; }
      NetworkServices &n;
    };
    return std::make_unique<Borrowed>(network);
  };
  parts.alarmWorker = &alarms;
  parts.streamOutput = &output;
  parts.systemLocaleId = kLangEnglish;
  // One password iteration keeps the user store's hashing cheap in the test.
  parts.passwordIterations = 1;
  StationApp app(parts);

  app.InitDialog();
  // Only milestones are compared. c.name in the message tells which case failed.
  EXPECT_EQ(Milestones(Calls().Calls()), c.start) << c.name;
  // A case with no exit list is one whose start ended the run itself.
  EXPECT_EQ(app.Ended(), c.exit.empty());
  if (!c.exit.empty()) {
    Calls().Clear();
    // Logged in beforehand, so ExitStation goes straight to the exit and the login panel never
    // shows in the list.
    app.SetLoggedIn(true);
    EXPECT_TRUE(app.ExitStation());
    EXPECT_EQ(Milestones(Calls().Calls()), c.exit) << c.name;
    EXPECT_TRUE(app.Ended());
  }
  // Zero in every case: the exit or the cancelled start released the channels, or none were
  // opened.
  EXPECT_EQ(app.Channels().count.load(), 0);
  // The window's end, after the run however it ended: the window's teardown, then the hot keys.
  Calls().Clear();
  app.DestroyWindow();
  // A second DestroyWindow adds nothing: the exact list below holds one teardown and one hot-key
  // unregistration.
  app.DestroyWindow();
  EXPECT_EQ(Calls().Calls(), (Lines{"shell.TearDownWindow", "output.UnregisterOutputHotkeys"})) << c.name;
}

// With no channel opened, the release skips the per-channel stops and only releases the library
// and the panels.
const Lines kReleasedWithoutChannels = {"DeInitDSPs()", "shell.DestroyPanels"};

// Net controller answers: 1 and 0 both let the start go on (see the web case), and -1 ends it. A
// cancelled box stops the workers and services and releases the library before EndDialog. The
// no-display-driver answer (-2) shows a box with different text from the no-device answer (0).
INSTANTIATE_TEST_SUITE_P(
    Station, StartupOrder,
    ::testing::Values(
        OrderCase{"capture ready", 1, kIdOk, 1, false,
                  Join({kBeforeCapture, kTwoChannelsOpened, kCaptureStarted, kServersStarted, {"net.StartP2P"},
                        kWorkersStarted, kEveryStart, kInitEnd}),
                  Join({kExitStops, kCaptureReleased, kExitEnd})},
        OrderCase{"web service on, P2P off", 1, kIdOk, 0, true,
                  Join({kBeforeCapture, kTwoChannelsOpened, kCaptureStarted, {"net.StartWebServer"}, kServersStarted,
                        {"net.StopP2P"}, kWorkersStarted, kEveryStart, kInitEnd}),
                  Join({kExitStops, kCaptureReleased, kExitEnd})},
        OrderCase{"no device, go on", 0, kIdOk, 1, false,
                  Join({kBeforeCapture, {"shell.MessageBox(491,506,4097)"}, kEveryStart, kInitEnd}),
                  Join({kExitStops, kReleasedWithoutChannels, kExitEnd})},
        OrderCase{"no device, cancel", 0, kIdCancel, 1, false,
                  Join({kBeforeCapture, {"shell.MessageBox(491,506,4097)", "alarm.Stop", "net.StopNetCtl",
                                         "net.StopNetServices"},
                        kReleasedWithoutChannels, {"shell.EndDialog"}, kInitEnd}),
                  {}},
        OrderCase{"no display driver, cancel", -2, kIdCancel, 1, false,
                  Join({kBeforeCapture, {"shell.MessageBox(491,696,4097)", "alarm.Stop", "net.StopNetCtl",
                                         "net.StopNetServices"},
                        kReleasedWithoutChannels, {"shell.EndDialog"}, kInitEnd}),
                  {}},
        OrderCase{"network controller refuses", 1, kIdOk, -1, true,
                  Join({kBeforeCapture, kTwoChannelsOpened, kCaptureStarted,
                        {"net.StartWebServer", "net.StartNetCtl", "net.StopWebServer"}, kCaptureReleased,
                        {"shell.EndDialog"}, kInitEnd}),
                  {}}),
    [](const auto &info) {
      // Test names may hold only letters, digits and '_', so every other character becomes '_':
      // "no device, go on" becomes "no_device__go_on".
      std::string name = info.param.name;
      for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// The parts of a station for tests that need no particular capture answers.
struct QuietStation {
  // Members are built before this body runs, so clearing the log here also drops anything logged
  // while they were built.
  QuietStation() {
    Calls().Clear();
    FillRecordingCapture(capture);
    parts.systemLocaleId = kLangEnglish;
    parts.passwordIterations = 1;
    parts.alarmWorker = &alarms;
    parts.streamOutput = &output;
  }
  StationCaptureApi capture;
  RecordingShell shell;
  RecordingAlarmWorker alarms;
  RecordingStreamOutput output;
  // Declared last, so the capture API and shell it refers to are already constructed.
  StationParts parts{capture, shell};
};

// Neither the main settings file nor its backup can be read, so the start has to fall back to
// defaults, log it, and save them.
TEST(StationStart, DamagedSettingsGiveTheDefaultsAndALogLine) {
  TempProgramFolder folder;
  plat::ScopedManualClock clock;
  for (const char *name : {kConfigFileName, kConfigBackupName})
    std::ofstream(folder.File(name), std::ios::binary) << "KZ\0\0 not a settings image";
  QuietStation s;
  // Capture starts before the app exists, so the line logged during InitDialog is caught.
  plat::DebugCapture log;
  StationApp app(s.parts);
  app.InitDialog();
  EXPECT_TRUE(log.Contains("default settings"));
  // 9600 is the default live port, the same one the order test expects StartLiveServer to get.
  EXPECT_EQ(app.Config().global.nLivePort, 9600);
  EXPECT_TRUE(VerifyConfigFile(folder.File(kConfigFileName)));  // the defaults were saved whole
}

TEST(StationExit, UserWithoutTheExitRightChangesNothing) {
  TempProgramFolder folder;
  plat::ScopedManualClock clock;
  QuietStation s;
  // One channel, so a count still at 1 afterwards shows the refused exit stopped nothing.
  Calls().SetAnswer("InitDSPs", 1);
  Calls().SetAnswer("GetTotalChannels", 1);
  StationApp app(s.parts);
  app.InitDialog();
  SetText(app.Config().global.szUser, "guest");
  app.SetLoggedIn(true);
  Calls().Clear();
  // "guest" is logged in but the exit is refused before any call of the doubles.
  EXPECT_FALSE(app.ExitStation());
  EXPECT_EQ(Calls().Calls(), Lines{});
  EXPECT_FALSE(app.Ended());
  EXPECT_EQ(app.Channels().count.load(), 1);

  // Nobody logged in and the login panel refused: nothing either.
  SetText(app.Config().global.szUser, "admin");
  // Not logged in: ExitStation asks the panel, and its default false answer refuses the login, so
  // the panel is the only call.
  app.SetLoggedIn(false);
  EXPECT_FALSE(app.ExitStation());
  EXPECT_EQ(Calls().Calls(), Lines{"shell.RunLoginPanel"});
  EXPECT_EQ(app.Channels().count.load(), 1);
  EXPECT_FALSE(app.LoggedIn());

  // The panel logs in a user without the right: the exit is refused, the login stays.
  SetText(app.Config().global.szUser, "guest");
  // The panel now succeeds while the user is "guest". The login takes effect, as shown by
  // PlaceStateButtons(1) and LoggedIn, but the exit right is still missing.
  s.shell.loginPanelAnswer = true;
  Calls().Clear();
  EXPECT_FALSE(app.ExitStation());
  EXPECT_EQ(Calls().Calls(), (Lines{"shell.RunLoginPanel", "shell.PlaceStateButtons(1)"}));
  EXPECT_TRUE(app.LoggedIn());
  EXPECT_FALSE(app.Ended());
  EXPECT_EQ(app.Channels().count.load(), 1);
}

TEST(StationLanguage, HelpFilePerLanguageFallingBackToTheShippedEnglishGuide) {
  TempProgramFolder folder;
  std::filesystem::create_directories(folder.File("help"));
  // Only the Chinese and English guides exist at first, so any other language's own file is
  // missing.
  for (const char *shipped : {"help/help.html", "help/help_en.html"}) std::ofstream(folder.File(shipped)) << "<html/>";
  struct Case {
    int language;
    std::string file, opened;
  };
  // Korean and Taiwan name files of their own and open the English guide while those are missing;
  // Japanese and Russian name the English guide directly.
  const Case cases[] = {{kUiChinese, "help/help.html", "help/help.html"},
                        {kUiEnglish, "help/help_en.html", "help/help_en.html"},
                        {kUiKorean, "help/help_korea.html", "help/help_en.html"},
                        {kUiJapanese, "help/help_en.html", "help/help_en.html"},
                        {kUiTaiwan, "help/help_tw.html", "help/help_en.html"},
                        {kUiRussian, "help/help_en.html", "help/help_en.html"}};
  for (const Case &c : cases) {
    EXPECT_EQ(HelpFileName(c.language), c.file) << c.language;
    EXPECT_EQ(HelpFilePath(folder.Path(), c.language), folder.File(c.opened)) << c.language;
  }
  // Once the Korean guide exists, HelpFilePath opens it instead of falling back.
  std::ofstream(folder.File("help/help_korea.html")) << "<html/>";
  EXPECT_EQ(HelpFilePath(folder.Path(), kUiKorean), folder.File("help/help_korea.html"));
}

TEST(StationLanguage, MarkerLocaleAndForceEnglish) {
  struct Case {
    bool marker;
    uint32_t lcid;
    bool forceEnglish;
    int index;
    uint32_t texts;
  };
  // Force-English changes only the texts: the index still follows the locale, as in the third row.
  // Locale ids outside the five languages give English for both.
  const Case cases[] = {
      {true, kLangEnglish, true, kUiChinese, kLangSimplifiedChinese},  // the marker wins over the switch
      {false, kLangSimplifiedChinese, false, kUiChinese, kLangSimplifiedChinese},
      {false, kLangSimplifiedChinese, true, kUiChinese, kLangEnglish},
      {false, kLangKorean, false, kUiKorean, kLangKorean},
      {false, kLangJapanese, false, kUiJapanese, kLangJapanese},
      {false, kLangTraditionalChinese, false, kUiTaiwan, kLangTraditionalChinese},
      {false, kLangRussian, false, kUiRussian, kLangRussian},
      {false, 3076, false, kUiEnglish, kLangEnglish},  // Hong Kong Chinese is not one of the five
      {false, 1031, false, kUiEnglish, kLangEnglish},
  };
  for (const Case &c : cases) {
    const LanguageChoice choice = ChooseLanguage(c.marker, c.lcid, c.forceEnglish);
    EXPECT_EQ(choice.index, c.index) << c.lcid;
    EXPECT_EQ(choice.textLanguage, c.texts) << c.lcid;
  }
}

TEST(StationBuildNumber, FileHoldsTheFourDigitsAndReplacesAnOlderOne) {
  TempProgramFolder folder;
  { std::ofstream(folder.File(kBuildNumberFile)) << "an older and longer text"; }
  ASSERT_TRUE(WriteBuildNumberFile(folder.Path() + "/"));
  std::ifstream in(folder.File(kBuildNumberFile), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1108");
  // A folder that cannot be written to gives false.
  EXPECT_FALSE(WriteBuildNumberFile("/nonexistent-folder/"));
}

// A station started on two channels of the recording double, with the services' doubles.
struct TwoChannelStation : QuietStation {
  TwoChannelStation() {
    Answers();
    // A fresh RecordingNetwork per app; these tests need no handle on it, so the app owns it
    // outright.
    parts.makeNetwork = [](StationConfig &, UserStore &, CaptureChannels &) { return std::make_unique<RecordingNetwork>(); };
  }
  // Clears the call log and answers as two opened channels again.
  static void Answers() {
    // Also used between steps of a test, where a wake must open two channels again.
    Calls().Clear();
    Calls().SetAnswer("InitDSPs", 1);
    Calls().SetAnswer("GetTotalChannels", 2);
    Calls().SetAnswer("ChannelOpen", [](const std::vector<long long> &args) { return args.at(0); });
  }
};

TEST(StationStart, TheBuiltInMailAccountIsReadFromItsSettingFile) {
  TempProgramFolder folder;
  plat::ScopedManualClock clock;
  const std::string file = plat::ProgramFile(kBuiltInMailAccountFile);
  std::ofstream(file) << "server=127.0.0.1\nlogin=alarms\nsender=alarms@station.example\npassword=file-pw\n";
  // Only the owner may read the file with the password before the start reads it.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  // A stale password first, so the check below shows the start replaced it with the one from the
  // file.
  SetBuiltInMailPassword("stale");
  TwoChannelStation s;
  StationApp app(s.parts);
  app.InitDialog();
  const MailAccount account = BuiltInMailAccount();
  EXPECT_EQ(account.server, "127.0.0.1");
  EXPECT_EQ(account.login, "alarms");
  EXPECT_EQ(account.sender, "alarms@station.example");
  EXPECT_EQ(account.password, "file-pw");
  // The account is process-wide; loading from a missing file puts the defaults back for the tests
  // that follow.
  LoadBuiltInMailAccount("/nonexistent/builtin_mail.conf");  // the defaults for the next test
}

TEST(StationUpgrade, ANewerBuildShowsThePromptOnTheUiThreadThenTakesTheOrderlyExit) {
  TempProgramFolder folder;
  plat::ScopedManualClock clock;
  TwoChannelStation s;
  StationApp app(s.parts);
  app.InitDialog();
  Calls().Clear();
  // The report on another thread only queues work for the UI thread; nothing runs until
  // RunMainThreadTasks.
  std::thread check([&app] { app.OnNewerBuild(); });  // the online check's thread
  check.join();
  EXPECT_EQ(Calls().Calls(), Lines{});  // nothing happens off the UI thread
  app.RunMainThreadTasks();
  // The prompt comes first, then the same exit as ExitStation.
  EXPECT_EQ(Milestones(Calls().Calls()), Join({{"shell.MessageBox(625,629,0)"}, kExitStops, kCaptureReleased, kExitEnd}));
  EXPECT_TRUE(app.Ended());
  // A second report after the end shows nothing.
  Calls().Clear();
  // Once the app has ended, a report queues nothing, or queues work that does nothing.
  app.OnNewerBuild();
  app.RunMainThreadTasks();
  EXPECT_EQ(Calls().Calls(), Lines{});
}

TEST(StationPower, SleepReleasesCaptureAfterMarkingTheLinksDownAndWakingStartsItAgain) {
  TempProgramFolder folder;
  plat::ScopedManualClock clock;
  TwoChannelStation s;
  StationApp app(s.parts);
  app.InitDialog();

  // Clears the log the start left and sets the answers again, so the wake below opens two
  // channels.
  TwoChannelStation::Answers();
  app.OnPowerBroadcast(false);  // a wake without a sleep before it changes nothing
  EXPECT_EQ(Calls().Calls(), Lines{});

  // Each opened channel is powered down before the same release as the exit. Network and workers
  // are left alone.
  app.OnPowerBroadcast(true);
  EXPECT_EQ(Milestones(Calls().Calls()),
            Join({{"Set_Sys_PowerDown(0,0)", "Set_Sys_PowerDown(1,0)"}, kCaptureReleased}));
  EXPECT_EQ(app.Channels().count.load(), 0);
  TwoChannelStation::Answers();
  app.OnPowerBroadcast(true);  // a second sleep report finds nothing to stop
  EXPECT_EQ(Milestones(Calls().Calls()), Lines{});

  // The wake repeats only the capture part of the start: no layout of the shell before InitDSPs,
  // no servers, no workers.
  app.OnPowerBroadcast(false);
  EXPECT_EQ(Milestones(Calls().Calls()), Join({{"InitDSPs()"}, kTwoChannelsOpened, kCaptureStarted}));
  EXPECT_EQ(app.Channels().count.load(), 2);
}

TEST(StationPower, WithoutCaptureSleepAndWakeDoNothing) {
  TempProgramFolder folder;
  plat::ScopedManualClock clock;
  TwoChannelStation s;
  // Set after the fixture's answers, so this 0 replaces its 1. RecordingShell's default kIdOk lets
  // the start go on without capture.
  Calls().SetAnswer("InitDSPs", 0);  // no device; the box is answered OK
  StationApp app(s.parts);
  app.InitDialog();
  Calls().Clear();
  app.OnPowerBroadcast(true);
  app.OnPowerBroadcast(false);
  EXPECT_EQ(Milestones(Calls().Calls()), Lines{});
}

}  // namespace
}  // namespace station::app::test

// The UI thread is woken once per batch of posts: a drain asked for runs every task posted before
// it finds the queue empty, and a post after that (one made by a running task included) asks again.
TEST(StationMainThreadQueue, WakesOncePerBatchAndAgainAfterTheQueueEmptied) {
  station::app::WakingTaskQueue queue;
  int wakes = 0, ran = 0;
  queue.wake = [&] { ++wakes; };
  // Only the first post onto an empty queue wakes the thread.
  for (int i = 0; i < 3; ++i) queue.Post([&] { ++ran; });
  EXPECT_EQ(1, wakes);
  // The fourth task is the last in the queue, so the queue is empty when it posts. That post asks
  // for a wake, and the same Drain still runs it: 5 tasks, 2 wakes.
  queue.Post([&] {
    ++ran;
    queue.Post([&] { ++ran; });  // posted while the queue is empty again
  });
  EXPECT_EQ(1, wakes);
  EXPECT_EQ(5u, queue.Drain());
  EXPECT_EQ(5, ran);
  EXPECT_EQ(2, wakes);
  // The drain left the queue empty, so this post wakes again.
  queue.Post([&] { ++ran; });
  EXPECT_EQ(3, wakes);
  EXPECT_EQ(1u, queue.Drain());
}
