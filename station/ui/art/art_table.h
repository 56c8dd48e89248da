// The station's artwork as a table: every bitmap resource the skins and the shared controls use,
// with its size and what it shows. skin_art.cpp draws them.
#pragma once

#include <array>
#include <vector>

namespace skin_art {

enum class Glyph {
  None, Close, Minimise, Maximise, Help, Power, Gear, Camera, Speaker, SpeakerOff, Layout, Playback, Log, Lock,
  FullScreen, Loop, PageUp, PageDown, Views, Plus, Minus, PresetSet, PresetClear, PresetGoto, Up, Down, Left, Right,
  Auto, StartAll, StopAll, Light, Motor, Network, NetworkOff, PtzPanel, PtzSettings, PresetForm, Focus, Zoom, Iris,
  Save,
};

enum class Look {
  Raised,   // a rounded key with a soft gradient
  Flat,     // a glyph on the bar, a lit disc behind it on hover and press
  Pad,      // a direction key of the PTZ pad
  Header,   // a full-width panel header
};

// One button's four state bitmaps (normal, pressed, hover, disabled); a repeated id is drawn once.
struct ButtonArt {
  std::array<int, 4> ids;
  int width, height;
  Glyph glyph;
  int param;  // Views: the number of views
  Look look;
};

const std::vector<ButtonArt> &Buttons();

enum class Piece {
  // Standard
  StdTopLeft, StdTopTile, StdTopRight, StdLeftTile, StdLeftLower, StdRightTile, StdBottomLeft, StdBottomA, StdBottomB,
  StdBottomTile, StdBottomButtons, StdPtzPanel,
  // OEM
  OemTopLeft, OemTopTile, OemTopRight, OemLeftTop, OemLeftTile, OemRightTile, OemBottomLeft, OemBottomTile, OemInfo,
  OemBottomRight,
  // V1
  V1Tile, V1Top, V1Clock, V1PtzPanel,
  // indicators: no signal, signal, recording
  IndicatorOff, IndicatorOn, IndicatorRec,
  // tree icons, slider
  TreeChannel, TreeRoot, SliderThumb, SliderLow, SliderHigh,
};

struct PieceArt {
  int id;
  int width, height;
  Piece piece;
  int style;  // indicators: 0 standard, 1 OEM, 2 V1
};

const std::vector<PieceArt> &Pieces();

}  // namespace skin_art
