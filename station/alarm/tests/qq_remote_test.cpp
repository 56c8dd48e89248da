// The chat remote control: the command language and the window filter as tables, the poll's
// states and the timer against a recording desktop on the manual clock, and the whole control on a
// real X server (Xvfb) against a stand-in chat program built under the chat program's name.
#include "station/alarm/qq_remote.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "station/core/fixed_text.h"
#include "xvfb_server.h"

namespace station {
namespace {

// ---- the command language ---------------------------------------------------------------------

TEST(QQCommands, SplitFindsTheLastCommandOfTheContactsChat) {
  struct Case {
    const char *text;
    int result;
    const char *key, *value;
  };
  const Case cases[] = {
      {"Bob: #CH=3", -1, "", ""},                  // not the contact's chat
      {"Alice: hello", -2, "", ""},                // no command
      {"Alice: #CH", -2, "", ""},                  // no "="
      {"Alice: #", -2, "", ""},                    // nothing after "#"
      {"Alice: #CH=3", 7, "CH", "3"},
      {"Alice: #CH=12 #K=0", 14, "K", "0"},       // the search goes on inside the value
      {"Alice: #CH=123", -2, "CH", "123"},         // a value longer than two characters
      {"Alice: # ch= 3", 7, " ch", " 3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    QQCommandParser parser;
    EXPECT_EQ(parser.SplitLastQQCommand(c.text, "Alice"), c.result);
    EXPECT_EQ(parser.Key(), c.key);
    EXPECT_EQ(parser.Value(), c.value);
  }
}

std::string Formatted(const char *format, int number) {
  char text[512];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

TEST(QQCommands, EachCommandHasItsReplyStateAndChannel) {
  struct Case {
    const char *text;
    int result;
    std::string reply;
    int state, chatChannel, kind;
  };
  const Case cases[] = {
      {"Alice: #CH=3", 0, "切换到3通道完成", kQQCommandHandled, 3, kQQChannel},
      {"Alice:\n# ch= 3", 0, "切换到3通道完成", kQQCommandHandled, 3, kQQChannel},  // lower case and blanks
      {"Alice: #K=0", 0, Formatted(qq_text::kVideoStarting, 1), kQQVideoRequested, 1, kQQVideo},
      {"Alice: #CH=99999999999999999999", 0, "切换到2147483647通道完成", kQQCommandHandled, 2147483647, kQQChannel},
      {"Alice: #PW=12", 0, qq_text::kCommandFormat, kQQWaiting, 1, kQQOther},  // no password step
      {"Alice: hi", 0, qq_text::kCommandFormat, kQQWaiting, 1, kQQOther},     // never a command yet
      {"Bob: #CH=3", -1, "", kQQWaiting, 1, kQQParsing},
      {"", -1, "", kQQWaiting, 1, kQQParsing},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    QQCommandParser parser;
    std::string reply;
    EXPECT_EQ(parser.ProcessQQCommand(c.text, "Alice", reply), c.result);
    EXPECT_EQ(reply, c.reply);
    EXPECT_EQ(parser.state.load(), c.state);
    EXPECT_EQ(parser.chatChannel.load(), c.chatChannel);
    EXPECT_EQ(parser.kind, c.kind);
  }
}

TEST(QQCommands, ALaterChatWithoutCommandRepeatsTheLastAndTheVideoNamesTheChatChannel) {
  QQCommandParser parser;
  std::string reply;
  ASSERT_EQ(parser.ProcessQQCommand("Alice: #CH=3", "Alice", reply), 0);
  ASSERT_EQ(parser.ProcessQQCommand("Alice: thanks", "Alice", reply), 0);
  EXPECT_EQ(reply, "切换到3通道完成");
  EXPECT_EQ(parser.state.load(), kQQCommandHandled);
  ASSERT_EQ(parser.ProcessQQCommand("Alice: #K=0", "Alice", reply), 0);
  EXPECT_EQ(reply, Formatted(qq_text::kVideoStarting, 3));
  EXPECT_EQ(parser.state.load(), kQQVideoRequested);
}

// ---- a recording desktop --------------------------------------------------------------------

class RecordingDesktop final : public ChatDesktop {
 public:
  bool Available() override { return true; }
  std::vector<TopWindow> TopLevelWindows() override {
    ++listed;
    return windows;
  }
  bool ProcessImagePath(uint32_t processId, std::string &path) override {
    auto it = programs.find(processId);
    if (it == programs.end()) return false;
    path = it->second;
    return true;
  }
  void MakeTopmost(Window) override {}
  void BringToTop(Window) override {}
  void SetForeground(Window window) override {
    ++foregrounds;
    if (window != refusesFocus) foreground_ = window;
  }
  Window Foreground() override { return foreground_; }
  bool WindowRect(Window, Rect &rect) override {
    rect = Rect{100, 50, 580, 570};
    return true;
  }
  void SetCursorPos(int x, int y) override { cursor = {x, y}; }
  void LeftButton(bool down) override {
    if (down) clicks.push_back(cursor);
  }
  void KeyEvent(Key key, bool down) override {
    if (down) keys.push_back(key);
  }
  bool SetClipboardText(Window, const std::string &text) override {
    if (clipboardLocked) return false;
    sent.push_back(text);
    return true;
  }
  bool GetClipboardText(Window, std::string &text) override {
    if (clipboardLocked) return false;
    text = chat;
    return true;
  }

  std::vector<TopWindow> windows;
  std::map<uint32_t, std::string> programs;
  std::string chat;
  bool clipboardLocked = false;
  Window refusesFocus = 0;
  int listed = 0, foregrounds = 0;
  std::pair<int, int> cursor{0, 0};
  std::vector<std::pair<int, int>> clicks;
  std::vector<Key> keys;
  std::vector<std::string> sent;

 private:
  Window foreground_ = 0;
};

TEST(QQWindows, TheFilterTakesTitleWordsClassProgramAndProcess) {
  RecordingDesktop desktop;
  desktop.windows = {{1, "Alice - Chat", "TXGuiFoundation", 101}, {2, "alice and bob", "txguifoundation", 102},
                     {3, "Alice", "OtherClass", 101},             {4, "", "TXGuiFoundation", 101},
                     {5, "Alice notes", "TXGuiFoundation", 103},  {6, "Alice (hidden)", "TXGuiFoundation", 104},
                     {1, "Alice - Chat", "TXGuiFoundation", 101}};
  desktop.programs = {{101, "/opt/chat/QQ.exe"}, {102, "/opt/chat/qq.EXE"}, {103, "/usr/bin/notes"}};
  struct Case {
    const char *name;
    int mode;
    std::vector<std::string> words;
    std::string classFragment, exe;
    uint32_t pid;
    std::vector<ChatDesktop::Window> found;
  };
  const std::vector<std::string> nine = {"alice", "a", "l", "i", "c", "e", "-", "chat", "not-in-any-title"};
  const Case cases[] = {
      {"the contact's chats", 1, {"ALICE"}, "TXGui", "QQ.exe", 0, {1, 2}},
      {"all words", 1, {"alice", "bob"}, "TXGuiFoundation", "QQ.exe", 0, {2}},
      {"any word", 0, {"bob", "chat"}, "TXGuiFoundation", "QQ.exe", 0, {1, 2}},
      {"one process", 1, {"alice"}, "", "", 102, {2}},
      {"no class, no program: unreadable processes still skipped", 1, {"alice"}, "", "", 0, {1, 2, 3, 5}},
      {"no words", 1, {}, "", "", 0, {}},
      {"a line feed ends the words", 1, {"\nalice"}, "", "", 0, {}},
      {"at most eight words", 1, nine, "", "", 0, {1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FoundWindow> result;
    EXPECT_EQ(FindTopWindows(desktop, result, c.classFragment, c.mode, c.exe, c.pid, c.words),
              static_cast<int>(c.found.size()));
    std::vector<ChatDesktop::Window> windows;
    for (const FoundWindow &f : result) windows.push_back(f.window);
    EXPECT_EQ(windows, c.found);
  }
  std::vector<FoundWindow> result;
  FindTopWindows(desktop, result, "TXGuiFoundation", 1, "QQ.exe", 0, {"Alice"});
  ASSERT_FALSE(result.empty());
  EXPECT_EQ(result[0].path, "/opt/chat/QQ.exe");
  EXPECT_EQ(result[0].processId, 101u);
}

// ---- the poll on the manual clock ------------------------------------------------------------

class QQPoll : public ::testing::Test {
 protected:
  QQPoll() {
    config_.global.bQQRemote = 1;
    SetText(config_.global.szQQContact, "Alice");
    desktop_.windows = {{7, "Alice - Chat", "TXGuiFoundation", 101}, {8, "Bob - Chat", "TXGuiFoundation", 101}};
    desktop_.programs = {{101, "/opt/chat/QQ.exe"}};
    qq_.SetContactTitle("Alice");
  }
  plat::ScopedManualClock clock_;  // the poll's pauses pass at once
  StationConfig config_{};
  RecordingDesktop desktop_;
  CQQShow qq_{config_, desktop_};
};

using Key = ChatDesktop::Key;

TEST_F(QQPoll, AChannelCommandIsAnsweredInTheChatAndLeavesIt) {
  desktop_.chat = "Alice: #CH=3";
  EXPECT_EQ(qq_.PollQQ(), 1);
  EXPECT_EQ(desktop_.foregrounds, 1) << "only the contact's window";
  EXPECT_EQ(desktop_.sent, std::vector<std::string>{"切换到3通道完成"});
  EXPECT_EQ(qq_.Parser().chatChannel.load(), 3);
  EXPECT_EQ(qq_.Parser().state.load(), kQQCommandHandled);
  // Clicked into the chat, selected and copied it, pasted and sent the reply, then left it.
  EXPECT_EQ(desktop_.clicks, (std::vector<std::pair<int, int>>{{170, 250}, {170, 250}}));
  EXPECT_EQ(desktop_.keys, (std::vector<Key>{Key::Control, Key::A, Key::Control, Key::C, Key::Control, Key::V,
                                             Key::Return, Key::Escape, Key::Return}));
}

TEST_F(QQPoll, WithoutACommandOrForegroundOrClipboardTheChatIsOnlyLeft) {
  struct Case {
    const char *name;
    std::string chat;
    bool locked;
    ChatDesktop::Window refuses;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"not the contact's text", "Bob: #CH=3", false, 0, {Key::Control, Key::A, Key::Control, Key::C, Key::Escape}},
      {"clipboard locked", "Alice: #CH=3", true, 0, {Key::Control, Key::A, Key::Control, Key::C, Key::Escape}},
      {"window not in front", "Alice: #CH=3", false, 7, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDesktop desktop;
    desktop.windows = desktop_.windows;
    desktop.programs = desktop_.programs;
    desktop.chat = c.chat;
    desktop.clipboardLocked = c.locked;
    desktop.refusesFocus = c.refuses;
    CQQShow qq(config_, desktop);
    qq.SetContactTitle("Alice");
    EXPECT_EQ(qq.PollQQ(), 1);
    EXPECT_TRUE(desktop.sent.empty());
    EXPECT_EQ(desktop.keys, c.keys);
    EXPECT_EQ(qq.Parser().state.load(), kQQWaiting);
  }
}

TEST_F(QQPoll, AVideoRequestPressesTheVideoButtonAndTheWindowIsHandledAgainOnTheSeventhPoll) {
  desktop_.chat = "Alice: #K=0";
  EXPECT_EQ(qq_.PollQQ(), 1);
  EXPECT_EQ(qq_.Parser().state.load(), kQQVideoRequested);
  ASSERT_EQ(desktop_.sent.size(), 1u);
  EXPECT_EQ(desktop_.clicks.back(), (std::pair<int, int>{120, 130})) << "the video button";

  desktop_.chat = "Alice: #K=0\n中止了视频通话\nAlice: #K=1";
  const int foregrounds = desktop_.foregrounds;
  for (int poll = 1; poll <= 6; ++poll) EXPECT_EQ(qq_.PollQQ(), 1);
  EXPECT_EQ(desktop_.foregrounds, foregrounds) << "left alone for six polls";
  EXPECT_EQ(qq_.PollQQ(), 1);
  EXPECT_EQ(desktop_.foregrounds, foregrounds + 1);
  // The stopped call and the hang-up command each get the disconnect notice; the state stays.
  EXPECT_EQ(desktop_.sent, (std::vector<std::string>{desktop_.sent[0], qq_text::kServerDisconnected,
                                                     qq_text::kServerDisconnected}));
  EXPECT_EQ(qq_.Parser().state.load(), kQQVideoRequested);
}

TEST_F(QQPoll, TheTimerPollsEverySecondWhileOnAndAClosedChatEndsTheVideoState) {
  desktop_.windows.clear();  // the chat program was closed
  qq_.StartQQRemoteTimer();
  qq_.Parser().state.store(kQQVideoRequested);
  clock_->Advance(999);
  EXPECT_EQ(desktop_.listed, 0);
  clock_->Advance(1);
  EXPECT_EQ(desktop_.listed, 1);
  EXPECT_EQ(qq_.Parser().state.load(), kQQWaiting);

  config_.global.bQQRemote = 0;  // switched off in the settings: no poll
  clock_->Advance(1000);
  EXPECT_EQ(desktop_.listed, 1);
  config_.global.bQQRemote = 1;
  SetText(config_.global.szQQContact, "");  // no contact: no chat is looked for
  clock_->Advance(1000);
  EXPECT_EQ(desktop_.listed, 1);
  SetText(config_.global.szQQContact, "Alice");
  clock_->Advance(1000);
  EXPECT_EQ(desktop_.listed, 2);
  qq_.StopQQRemoteTimer();
  EXPECT_FALSE(qq_.Polling());
  clock_->Advance(3000);
  EXPECT_EQ(desktop_.listed, 2);
}

TEST(QQDesktop, WithoutAnXDisplayTheControlIsUnavailable) {
  for (const char *display : {"", ":65000"}) {
    SCOPED_TRACE(display);
    std::unique_ptr<ChatDesktop> desktop = OpenX11ChatDesktop(display);
    EXPECT_FALSE(desktop->Available());
    EXPECT_TRUE(desktop->TopLevelWindows().empty());
    StationConfig config{};
    CQQShow qq(config, *desktop);
    qq.SetContactTitle("Alice");
    EXPECT_EQ(qq.PollQQ(), 0);
  }
}

// ---- on a real X server against the stand-in chat program -----------------------------------

// The chat program: a process of its own whose report lines are read from a pipe.
class ChatPeer {
 public:
  ChatPeer(const std::string &display, const std::string &title, const std::string &chat) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string env = "DISPLAY=" + display;
    char *envp[] = {const_cast<char *>(env.c_str()), nullptr};
    char *args[] = {const_cast<char *>(CHAT_PEER), const_cast<char *>(title.c_str()), const_cast<char *>(chat.c_str()),
                    nullptr};
    if (posix_spawn(&pid_, CHAT_PEER, &actions, nullptr, args, envp) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~ChatPeer() { Quit(); }

  // Adds a line to the chat; whether the program has it in its chat (the station reads it only
  // from the window, so a poll before then would find the old chat).
  // Reports read on the way stay for Next.
  bool Say(const std::string &line) {
    Write("SAY " + line + "\n");
    std::string earlier;
    bool said = false;
    for (std::string report = Next(); !report.empty() && !(said = report == "SAID"); report = Next())
      earlier += report + "\n";
    buffer_.insert(0, earlier);
    return said;
  }
  void Quit() {
    if (pid_ <= 0) return;
    Write("QUIT\n");
    ::close(in_);
    ::waitpid(pid_, nullptr, 0);
    ::close(out_);
    pid_ = -1;
  }
  // The next report line; empty when the program reports nothing more within 30 s (a failing
  // test; the program answers within milliseconds).
  std::string Next() {
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      pollfd fd{out_, POLLIN, 0};
      if (::poll(&fd, 1, 30000) <= 0) return {};
      char chunk[512];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Lines reported so far without waiting.
  std::vector<std::string> Pending() {
    std::vector<std::string> lines;
    pollfd fd{out_, POLLIN, 0};
    while (::poll(&fd, 1, 0) > 0) {
      char chunk[512];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) break;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
    size_t end;
    while ((end = buffer_.find('\n')) != std::string::npos) {
      lines.push_back(buffer_.substr(0, end));
      buffer_.erase(0, end + 1);
    }
    return lines;
  }

 private:
  void Write(const std::string &text) { (void)!::write(in_, text.data(), text.size()); }
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
};

std::string Escaped(std::string text) {
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\n");
  return text;
}

TEST(QQOnXvfb, ObeysTheContactsChatWindowAndAnswersThroughTheClipboard) {
  Xvfb server;
  if (server.Display().empty()) GTEST_SKIP() << "Xvfb is not installed: the X test cannot run";
  ChatPeer alice(server.Display(), "Alice - chat", "Alice: hello\nAlice: # ch= 3");
  ASSERT_EQ(alice.Next(), "READY");
  ChatPeer bob(server.Display(), "Bob - chat", "Bob: #CH=5");
  ASSERT_EQ(bob.Next(), "READY");

  std::unique_ptr<ChatDesktop> desktop = OpenX11ChatDesktop(server.Display().c_str());
  ASSERT_TRUE(desktop->Available());
  StationConfig config{};
  CQQShow qq(config, *desktop);
  qq.SetContactTitle("Alice");

  // The channel command: the reply is pasted into Alice's chat and sent.
  ASSERT_EQ(qq.PollQQ(), 1);
  EXPECT_EQ(alice.Next(), "CLICK 70 200");
  EXPECT_EQ(alice.Next(), "SENT 切换到3通道完成");
  EXPECT_EQ(qq.Parser().chatChannel.load(), 3);
  EXPECT_EQ(qq.Parser().state.load(), kQQCommandHandled);

  // The video command: the reply names the chat channel, then the video button is pressed.
  ASSERT_TRUE(alice.Say("Alice: #K=0"));
  ASSERT_EQ(qq.PollQQ(), 1);
  std::vector<std::string> lines;
  for (std::string line = alice.Next(); !line.empty() && line != "CLICK 20 80"; line = alice.Next())
    lines.push_back(line);
  EXPECT_EQ(qq.Parser().state.load(), kQQVideoRequested);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "SENT " + Escaped(Formatted(qq_text::kVideoStarting, 3)));

  // Six polls leave the chat alone; the seventh reads it and answers the hang-up.
  ASSERT_TRUE(alice.Say("Alice: #K=1"));
  for (int poll = 1; poll <= 6; ++poll) ASSERT_EQ(qq.PollQQ(), 1);
  EXPECT_TRUE(alice.Pending().empty());
  ASSERT_EQ(qq.PollQQ(), 1);
  lines.clear();
  for (std::string line = alice.Next(); !line.empty(); line = alice.Next()) {
    lines.push_back(line);
    if (line.rfind("SENT ", 0) == 0) break;
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "SENT " + Escaped(qq_text::kServerDisconnected));

  // Bob's chat was never touched; with Alice's chat closed the poll finds nothing.
  for (const std::string &line : bob.Pending()) EXPECT_EQ(line.rfind("SENT", 0), std::string::npos) << line;
  alice.Quit();
  EXPECT_EQ(qq.PollQQ(), 0);
}

// Xlib's default for a broken connection ends the process from whichever thread meets it; the
// desktop's two connections (its serving thread's and the callers') must leave that to the
// program's own user interface and fail their calls instead.
TEST(QQOnXvfb, AnXServerThatEndsLeavesTheProcessRunningAndTheDesktopFailing) {
  Xvfb server;
  if (server.Display().empty()) GTEST_SKIP() << "Xvfb is not installed: the X test cannot run";
  std::unique_ptr<ChatDesktop> desktop = OpenX11ChatDesktop(server.Display().c_str());
  ASSERT_TRUE(desktop->Available());
  ASSERT_TRUE(desktop->SetClipboardText(0, "before"));
  std::string text;
  ASSERT_TRUE(desktop->GetClipboardText(0, text));
  EXPECT_EQ(text, "before");

  plat::DebugCapture log;
  server.End();
  // The calls come from another thread, as the poll's do, and the desktop goes on this one.
  std::thread poll([&] {
    EXPECT_FALSE(desktop->SetClipboardText(0, "after"));
    text = "kept";
    EXPECT_FALSE(desktop->GetClipboardText(0, text));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(desktop->Available());
    EXPECT_TRUE(desktop->TopLevelWindows().empty());
    ChatDesktop::Rect rect{};
    EXPECT_FALSE(desktop->WindowRect(1, rect));
    EXPECT_EQ(desktop->Foreground(), 0u);
    desktop->KeyEvent(ChatDesktop::Key::Return, true);
    desktop->SetCursorPos(1, 1);
    StationConfig config{};
    CQQShow qq(config, *desktop);
    qq.SetContactTitle("Alice");
    EXPECT_EQ(qq.PollQQ(), 0);
    EXPECT_EQ(log.Count("the connection to the X display broke"), 1u) << log.Text();
  });
  poll.join();
  desktop.reset();  // the serving thread has ended: the join returns
}

}  // namespace
}  // namespace station
