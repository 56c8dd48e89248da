// The window's synchronized playback: SyncPlayback over the window's playback library, with the
// window as its SyncWindow (panes, time bar, buttons, captions, slider).
#include <QFileDialog>

#include "player_window.h"
#include "platform/ui/message_box.h"
#include "recplayer/sync/sync_playback.h"

namespace recplayer::ui {
namespace {

// One object plays both roles. The window drives it as its PlaybackPart, and its SyncPlayback
// member calls back into it as the SyncWindow.
class SyncPart final : public PlaybackPart, public sync::SyncWindow {
 public:
  // Members initialise in declaration order, so w_ is already set if SyncPlayback calls back while
  // it is being built.
  explicit SyncPart(CVideoPlayerDlg &window) : w_(window), playback_(window.Library(), *this) {}

  // ---- PlaybackPart ----
  bool Command(int id) override { return playback_.Command(id); }
  // The void playback calls are wrapped to report true, so from the window's side they never fail.
  bool CloseDay() override { return playback_.Close(), true; }
  bool PlayEntry(const RecordRef &ref) override { return playback_.PlayEntry(ref); }
  bool FileEnd(int port) override { return playback_.FileEnd(port), true; }
  bool RestartAtCursor() override { return playback_.PlayAll(), true; }
  bool SeekPercent(int percent) override { return playback_.SeekPercent(percent), true; }
  bool SecondTick() override { return playback_.SecondTick(), true; }
  bool RestartActivePanes() override { return playback_.RestartActivePanes(), true; }
  bool PaneSelected(int pane) override { return playback_.PaneSelected(pane), true; }
  bool SetSyncEnabled(bool enabled) override { return playback_.SetSyncEnabled(enabled), true; }
  std::string SpeedText(int pane) override { return playback_.SpeedText(pane); }

  // ---- SyncWindow ----
  plat::WindowHandle PaneTarget(int pane) override {
    // An out-of-range pane gives a null handle instead of indexing Pane.
    return pane >= 0 && pane < kPaneCount ? w_.Pane(pane)->Handle() : nullptr;
  }
  plat::WindowHandle MessageWindow() override { return w_.Handle(); }
  CPlayerToolBar *TimeBar() override { return w_.TimeBar(); }
  DayBuckets *Buckets() override { return &w_.Buckets(); }
  int CurrentPane() override { return w_.currentPane; }
  int ListMode() override { return w_.listMode; }
  bool SoundOn() override { return w_.soundOn != 0; }
  // user is set to the window pointer, which the menus part's callback casts back to the window on
  // the player thread.
  PlayDecodeCallback DecodeCallback(intptr_t &user) override {
    user = reinterpret_cast<intptr_t>(&w_);
    return w_.Parts().menus->DecodeCallback();
  }
  // An empty path counts as no file chosen.
  bool ChooseRecordFile(std::string &path) override {
    path = w_.ChooseFile();
    return !path.empty();
  }
  bool PaneHasVideo(int pane, bool hasVideo) override {
    if (pane < 0 || pane >= kPaneCount) return false;
    w_.Pane(pane)->hasVideo = hasVideo ? 1 : 0;
    w_.Pane(pane)->update();
    return true;
  }
  bool ShowPlaying(bool playing) override {
    w_.playing = playing ? 1 : 0;
    // In full screen, Play and Close both stay hidden. Otherwise exactly one of them shows: Play
    // when stopped, Close when playing.
    const bool chrome = !w_.fullScreen;
    w_.ShowControl(id::kPlay, chrome && !playing);
    w_.ShowControl(id::kClose, chrome && playing);
    // Play comes back usable: a list-mode switch while playing (or a file play) disabled it, and
    // a Play shown after Close but dead would leave no way to play again but Stop all.
    if (!playing) w_.EnableControl(id::kPlay, true);
    // The label one past kFirstLabel shows the play state text. The cast gives null when that
    // control is not a QLabel, and the text is then left alone.
    if (auto *label = qobject_cast<QLabel *>(w_.Control(id::kFirstLabel + 1)))
      label->setText(playing ? "Stop" : "Play");
    return true;
  }
  // The whole video area is redrawn after the split is applied.
  bool LayoutPanes(int paneCount) override {
    w_.ApplySplit(paneCount);
    w_.InvalidateArea(w_.Grids().videoArea);
    return true;
  }
  // The pane number is not used. Audio On is hidden, and Audio Off is shown except in full screen.
  bool SoundOnPane(int) override {
    w_.ShowControl(id::kAudioOn, false);
    w_.ShowControl(id::kAudioOff, !w_.fullScreen);
    return true;
  }
  // The transport buttons are enabled and Play is disabled. EnablePlayButton and
  // ShowPlaying(false) turn Play back on.
  bool EnableFileControls() override {
    for (int button : {id::kPause, id::kStep, id::kSlow, id::kBack, id::kFast}) w_.EnableControl(button, true);
    w_.EnableControl(id::kPlay, false);
    return true;
  }
  bool EnablePlayButton() override { return w_.EnableControl(id::kPlay, true), true; }
  // A negative percent is clamped to 0 before it reaches the skin.
  bool SetSliderPercent(int percent) override { return w_.Parts().skin->SetSliderPos(percent < 0 ? 0 : percent); }
  bool UpdateStatusCaptions(int pane) override {
    w_.UpdateStatusCaption(pane, 1);
    w_.UpdateStatusCaption(pane, 2);
    return true;
  }
  bool UpdateSpeedCaption(int pane) override { return w_.UpdateStatusCaption(pane, 3), true; }
  // The selection frame is not drawn while a pane is maximised.
  bool DrawSelectionFrame() override {
    if (!w_.maximised) w_.DrawPaneFrame(true, w_.PaneRect(w_.currentPane));
    return true;
  }
  bool ShowImproperArgument() override {
    plat::ui::MessageBox(&w_, "Encountered an improper argument.", "nivoplayer", plat::ui::MB_OK);
    return true;
  }

 private:
  CVideoPlayerDlg &w_;
  sync::SyncPlayback playback_;
};

}  // namespace

std::unique_ptr<PlaybackPart> MakePlaybackPart(CVideoPlayerDlg &window) { return std::make_unique<SyncPart>(window); }

}  // namespace recplayer::ui
