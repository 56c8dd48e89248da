// The three skins of the station's main window as data: which skin the marker files choose, and
// for a window size every control's rectangle, bitmaps, caption style and visibility, in the order
// a layout run applies them. Pure functions: no widget is touched here (skin_builder.h applies
// them).
//
// Threads: any; nothing is shared.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace station::ui {

enum class Skin { Standard, Oem, V1 };

// The first byte of the file; 0 when it is missing, unreadable or empty.
int ReadSkinByte(const std::string &path);
// V1 when the system-skin byte is 1, else Oem when the skin byte is 1, else Standard; any value
// other than 1 counts as 0.
Skin ChooseSkin(int skinByte, int sysSkinByte);

// Control ids of the main window (its dialog template).
namespace id {
inline constexpr int kSettings = 1001, kExit = 1002, kMinimise = 1003, kSingle = 1004, kStartAll = 1005,
                     kStopAll = 1006, kSnapshot = 1007, kAudioOn = 1008, kScreenLayout = 1009, kRecordPlayer = 1010,
                     kLog = 1011, kLock = 1012, kClose = 1014, kHelp = 1015, kPtzPanel = 1016, kLoop = 1023,
                     kMaximise = 1024, kFullScreen = 1025, kCameraLight = 1026, kCameraMotor = 1027, kAudioOff = 1028,
                     kNetworkStatus = 1043, kPtzSettings = 1086, kPtzPresetForm = 1087, kPageUp = 1221,
                     kPageDown = 1222;
inline constexpr int kFirstIndicator = 1142;  // 36 indicators, 1142 to 1177
inline constexpr int kTree = 1203, kVolume = 1224, kPresetSpin = 1243, kPresetEdit = 1244, kDate = 1287, kTime = 1288,
                     kUser = 1289, kDisk = 1088, kVersion = 1135, kLink = 1136;
}  // namespace id

inline constexpr int kIndicatorCount = 36;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect &) const = default;
};
// Negative sizes become 0.
Rect MakeRect(int x, int y, int w, int h);

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point &) const = default;
};

struct ButtonBitmaps {
  int normal = 0, pressed = 0, hover = 0, disabled = 0;
  bool operator==(const ButtonBitmaps &) const = default;
};

// A font by the family name the layouts use (mapped to installed families when applied).
struct FontSpec {
  std::string face;  // empty: the default GUI font's face
  int height = 0;
  int weight = 0;
  bool operator==(const FontSpec &) const = default;
};

// One step of a layout run on one control.
struct Placement {
  enum class Op { Place, Hide, Show };
  Op op = Op::Place;
  int id = 0;
  // Place: where. Buttons with bitmaps take only the corner: their size is the normal bitmap's.
  std::optional<Rect> rect;
  std::optional<ButtonBitmaps> bitmaps;
  int background = 0;  // caption background bitmap id; 0: unchanged
  // Caption and label fields set by the layout.
  std::optional<std::string> text;  // literal text ("" clears)
  int textId = 0;                   // string-table text
  std::optional<uint32_t> textColour;  // 0x00RRGGBB
  std::optional<int> noFill;
  std::optional<int> indent;
  std::optional<FontSpec> font;
  std::optional<int> channel;    // indicator's channel field
  std::optional<int> clickable;  // indicator's click flag
  std::optional<int> drawText;   // button's text flag
};

struct LayoutInput {
  int width = 0, height = 0;              // W, H: the layout's arguments
  int clientWidth = 0, clientHeight = 0;  // Wc, Hc: the client rectangle at layout time
  int screenWidth = 0, screenHeight = 0;
  bool maximized = true;
  std::array<int, kIndicatorCount> indicatorStates{};  // 0 no signal, 1 signal, 2 recording
  int panelMode = 0;                                    // V1 channel panel: 0 recording, 1 alarm, 2 audio
  bool rememberLogin = false;
};

struct SkinLayout {
  Rect window;
  std::vector<Placement> steps;
  std::optional<Point> ptzAnchor;  // set by the OEM and V1 layouts
  bool panelModeReset = false;     // V1: the panel went back to the recording mode

  // The last placement of id that carries a rectangle; null when none.
  const Placement *Placed(int id) const;
  // Visibility after the run of a control that was visible before it: hidden by a Hide step, shown
  // again by a Show step or by a button placement with bitmaps.
  bool Visible(int id) const;
};

SkinLayout LayoutStandard(const LayoutInput &in);
SkinLayout LayoutOem(const LayoutInput &in);
SkinLayout LayoutV1(const LayoutInput &in);
// The V1 channel panel alone (LayoutV1 includes it with mode 0).
SkinLayout LayoutChannelPanel(const LayoutInput &in);
SkinLayout LayoutFor(Skin skin, const LayoutInput &in);

// Bitmap of each state of a channel indicator in the skin.
int IndicatorBitmap(Skin skin, int state);

// The built-in bitmaps of the twelve frame pieces (step 8 of a build); the piece that shows the
// top picture is listed with its built-in fallback.
struct FramePiece {
  int id;
  int bitmap;
  bool topPicture;
};
std::vector<FramePiece> FrameBitmaps(Skin skin);
// The top picture file of the skin in the program folder ("main_top.dll", ...).
const char *TopPictureFile(Skin skin);

// Tooltip string ids of the buttons that have one.
struct ButtonTip {
  int id;
  int stringId;
};
const std::vector<ButtonTip> &ButtonTips();

// The window size after a maximise toggle: from maximised to at most 1024 by 768, otherwise the
// screen size.
struct WindowSize {
  int width, height;
  bool maximized;
};
WindowSize ToggleMaximized(const WindowSize &now, int screenWidth, int screenHeight);
// The network-status button of the system skin after a maximise toggle.
Placement NetworkStatusButton(int windowWidth, int windowHeight, bool networkEnabled);

}  // namespace station::ui
