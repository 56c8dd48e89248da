// The skinned main window's builders: MainWindowSkin creates every control of the station's main
// window (the controls of its dialog template, ids as in skin_layout.h) as children of the window
// it is given, builds the chosen skin once (tooltips, channel tree, volume slider, frame pictures,
// link label, the video-status registration) and lays the controls out again for every new window
// size. What a click does is the main window's business: buttons send WM_COMMAND and post
// WM_JBUTTON_DOWN / WM_JBUTTON_UP, indicators post WM_CHANNEL_RECORD_TOGGLE, the tree posts
// WM_TREE_RCLICK, all to the window's message port (platform/ui/messages.h).
//
// Usage (the main window, on the UI thread):
//   auto *port = new plat::ui::MessagePort(this, handler);          // the window's messages
//   MainWindowSkin skin(this, ReadSkinBytes(GetExeFolder()), ctx);  // creates the controls
//   skin.Build();                                                    // BuildUiStandard/Oem/V1
//   ... skin.Layout(w, h) on a display change, skin.OnMaximize() on command 1024.
//
// Threads: user-interface thread only. The indicator states may be written by other threads.
#pragma once

#include <QLineEdit>
#include <QRect>
#include <QScrollBar>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <string>

#include "platform/controls/bit_slider.h"
#include "platform/controls/bitmap_button.h"
#include "platform/controls/captions.h"
#include "station/core/station_config.h"
#include "station/ui/channel_tree.h"
#include "station/ui/mixer.h"
#include "station/ui/skin_layout.h"

namespace station::ui {

// The two marker bytes of a program folder ("skin.dll", "sysskin.dll").
struct SkinBytes {
  int skin = 0;
  int sysSkin = 0;
};
SkinBytes ReadSkinBytes(const std::string &programFolder);

using IndicatorStates = std::array<std::atomic<int>, kIndicatorCount>;

struct SkinContext {
  StationConfig *config = nullptr;  // read for the link label, the remember-login and network fields
  const IndicatorStates *indicatorStates = nullptr;
  int screenWidth = 1024, screenHeight = 768;
  std::string programFolder;  // where the top picture files are looked for
  std::string mixerDevice = "default";
  // Main-window services the builders and handlers call; a missing one is logged and fails.
  std::function<void()> registerVideoStatus;   // last build step
  std::function<bool(int)> checkLogin;         // maximise, page up and down
  std::function<void(int)> showChannelPage;    // page up (0) and down (1)
  std::function<void()> arrangeViews;          // after a maximise toggle
  std::function<void()> channelPanelLaidOut;   // the V1 channel panel was laid out
};

// The forum page the link label opens.
inline constexpr const char *kForumLink = "https://forum.castora.example/";

class MainWindowSkin {
 public:
  MainWindowSkin(QWidget *window, SkinBytes bytes, SkinContext context);

  Skin skin() const { return ChooseSkin(m_nSkin, m_nSysSkin); }
  void Build();
  void BuildUiStandard() { BuildUi(Skin::Standard); }
  void BuildUiOem() { BuildUi(Skin::Oem); }
  void BuildUiV1() { BuildUi(Skin::V1); }

  // The skin's layout for a window size.
  void Layout(int width, int height);
  void LayoutChannelPanel(int width, int height);
  void OnMaximize();
  void OnPageUp() { Page(0); }
  void OnPageDown() { Page(1); }
  // The network-status button of the system skin at its place.
  void PlaceNetworkButton();

  QWidget *Control(int id) const;
  vexo::controls::CJButton *Button(int id) const;
  vexo::controls::CStaticCaption *Caption(int id) const;
  vexo::controls::CFreshCaption *Fresh(int id) const;
  vexo::controls::CBitSlider *Volume() const { return m_volume; }
  CBkTreeCtrl *Tree() const { return m_tree; }
  vexo::controls::CLabel *Link() const { return m_link; }
  QLineEdit *PresetEdit() const { return m_presetEdit; }
  const SkinLayout &LastLayout() const { return m_lastLayout; }
  // Geometry and visibility of every control, by id.
  struct ControlState {
    QRect rect;
    bool visible;
  };
  std::map<int, ControlState> ControlStates() const;

  // Main-window members the builders and layouts keep.
  int m_nSkin = 0;
  int m_nSysSkin = 0;
  int m_bMaximized = 0;
  int m_nWndWidth = 0, m_nWndHeight = 0;
  Point m_ptPtzAnchor;
  int m_nPanelMode = 0;
  std::array<vexo::controls::CStaticCaption *, kIndicatorCount> m_pChannelIndicators{};
  QCursor m_hHandCursor;
  int m_nPresetNumber = 1;

 private:
  void CreateControls();
  void BuildUi(Skin skin);
  void Apply(const SkinLayout &layout);
  void Apply(const Placement &step);
  void LowerFramePieces();
  void Page(int direction);
  LayoutInput Input(int width, int height) const;

  QWidget *m_window;
  SkinContext m_ctx;
  std::map<int, QWidget *> m_controls;
  vexo::controls::CBitSlider *m_volume = nullptr;
  CBkTreeCtrl *m_tree = nullptr;
  vexo::controls::CLabel *m_link = nullptr;
  QLineEdit *m_presetEdit = nullptr;
  CMixer m_mixer;
  SkinLayout m_lastLayout;
};

}  // namespace station::ui
