/*
 * Holds the artwork tables as two function-local static vectors that are built on the first call
 * and then returned by const reference, so callers never hold their own copy and the reference
 * stays valid until the program ends. Buttons gives each button its four state bitmap ids, its
 * size, a glyph, a parameter and a look. Pieces gives each frame piece, lamp, tree icon and slider
 * part one id, a size, a piece kind and a style. The drawing program walks Buttons first and then
 * Pieces, and writes each id once: when an id appears again, the drawing made for its first
 * appearance is the one kept.
 */
#include "art_table.h"

namespace skin_art {

// Each row reads: ids for normal, pressed, hover and disabled, then width, height, glyph, param
// and look. When a row repeats an id, only the first slot holding it is drawn. In {223, 223, 224,
// 223}, id 223 gets the Normal drawing, and the pressed and disabled drawings are thrown away. A
// row of four different ids, such as {329, 331, 330, 332}, gives four separate pictures.
const std::vector<ButtonArt> &Buttons() {
  using G = Glyph;
  using L = Look;
  // The static table is built once, on the first call, and C++ makes that first construction
  // thread-safe. The param column only matters for the Views rows. There it is the number of
  // cells: 1, 4, 9, 16, 25 and 36 are drawn as square grids, and 8 and 12 (OEM rows only) as four
  // columns by two and by three rows.
  static const std::vector<ButtonArt> table = {
      // Standard: title bar
      {{223, 223, 224, 223}, 20, 20, G::Minimise, 0, L::Flat},
      {{505, 505, 504, 505}, 20, 20, G::Maximise, 0, L::Flat},
      {{227, 227, 228, 227}, 20, 20, G::Close, 0, L::Flat},
      {{231, 231, 232, 231}, 20, 20, G::Help, 0, L::Flat},
      // Standard: right column and bottom bar
      {{214, 216, 215, 214}, 48, 48, G::Power, 0, L::Raised},
      {{265, 267, 266, 265}, 26, 26, G::Speaker, 0, L::Flat},
      {{290, 292, 291, 290}, 26, 26, G::SpeakerOff, 0, L::Flat},
      {{294, 295, 296, 296}, 50, 34, G::Views, 1, L::Raised},
      {{297, 298, 299, 299}, 50, 34, G::Views, 4, L::Raised},
      {{300, 301, 302, 302}, 50, 34, G::Views, 9, L::Raised},
      {{303, 304, 305, 305}, 50, 34, G::Views, 16, L::Raised},
      {{306, 307, 308, 308}, 50, 34, G::Views, 25, L::Raised},
      {{309, 310, 293, 293}, 50, 34, G::Views, 36, L::Raised},
      {{286, 288, 287, 286}, 52, 26, G::StopAll, 0, L::Raised},
      {{260, 262, 261, 260}, 52, 26, G::StartAll, 0, L::Raised},
      {{278, 280, 279, 278}, 52, 26, G::Gear, 0, L::Raised},
      {{274, 276, 275, 274}, 52, 26, G::Playback, 0, L::Raised},
      {{315, 311, 316, 315}, 52, 26, G::Loop, 0, L::Raised},
      {{256, 258, 257, 256}, 52, 26, G::Camera, 0, L::Raised},
      {{282, 284, 283, 282}, 52, 26, G::Lock, 0, L::Raised},
      {{314, 313, 312, 312}, 52, 26, G::FullScreen, 0, L::Raised},
      {{252, 254, 253, 252}, 52, 26, G::Log, 0, L::Raised},
      {{553, 552, 554, 553}, 52, 26, G::Layout, 0, L::Raised},
      {{550, 549, 551, 550}, 52, 26, G::PageUp, 0, L::Raised},
      {{547, 546, 548, 547}, 52, 26, G::PageDown, 0, L::Raised},
      {{318, 319, 320, 320}, 50, 34, G::Light, 0, L::Raised},
      {{321, 322, 317, 317}, 50, 34, G::Motor, 0, L::Raised},
      // PTZ lens keys, presets and the pad (standard and OEM)
      {{507, 506, 508, 507}, 40, 24, G::Plus, 0, L::Raised},
      {{510, 509, 511, 510}, 40, 24, G::Minus, 0, L::Raised},
      {{516, 515, 517, 516}, 40, 24, G::Plus, 0, L::Raised},
      {{513, 512, 514, 513}, 40, 24, G::Minus, 0, L::Raised},
      {{534, 533, 535, 534}, 50, 22, G::PresetSet, 0, L::Raised},
      {{540, 539, 541, 540}, 50, 22, G::PresetClear, 0, L::Raised},
      {{537, 536, 538, 537}, 50, 22, G::PresetGoto, 0, L::Raised},
      {{519, 518, 520, 519}, 44, 44, G::Up, 0, L::Pad},
      {{522, 521, 523, 522}, 44, 44, G::Down, 0, L::Pad},
      {{525, 524, 526, 525}, 44, 44, G::Left, 0, L::Pad},
      {{528, 527, 529, 528}, 44, 44, G::Right, 0, L::Pad},
      {{531, 530, 532, 531}, 44, 44, G::Auto, 0, L::Pad},
      // OEM
      {{709, 711, 710, 709}, 72, 40, G::Power, 0, L::Raised},
      {{761, 760, 762, 761}, 64, 56, G::Log, 0, L::Flat},
      {{764, 763, 765, 764}, 64, 56, G::Camera, 0, L::Flat},
      {{770, 772, 771, 770}, 64, 56, G::Speaker, 0, L::Flat},
      {{773, 769, 774, 773}, 64, 56, G::SpeakerOff, 0, L::Flat},
      {{782, 781, 783, 782}, 64, 56, G::Lock, 0, L::Flat},
      {{758, 757, 759, 758}, 64, 56, G::Minimise, 0, L::Flat},
      {{755, 754, 756, 755}, 104, 70, G::PtzPanel, 0, L::Raised},
      {{749, 748, 750, 749}, 104, 70, G::Gear, 0, L::Raised},
      {{752, 751, 753, 752}, 104, 70, G::Playback, 0, L::Raised},
      {{743, 745, 744, 743}, 26, 24, G::Views, 1, L::Raised},
      {{746, 742, 747, 746}, 26, 24, G::Views, 4, L::Raised},
      {{740, 739, 741, 740}, 26, 24, G::Views, 8, L::Raised},
      {{734, 733, 735, 734}, 26, 24, G::Views, 9, L::Raised},
      {{737, 736, 738, 737}, 26, 24, G::Views, 12, L::Raised},
      {{731, 730, 732, 731}, 26, 24, G::Views, 16, L::Raised},
      {{727, 729, 728, 727}, 26, 24, G::Views, 25, L::Raised},
      {{725, 724, 726, 725}, 26, 24, G::Views, 36, L::Raised},
      {{718, 720, 720, 719}, 26, 24, G::FullScreen, 0, L::Raised},
      {{713, 712, 714, 713}, 26, 24, G::PageUp, 0, L::Raised},
      {{722, 721, 723, 722}, 26, 24, G::Loop, 0, L::Raised},
      {{716, 715, 717, 716}, 26, 24, G::PageDown, 0, L::Raised},
      // V1 bottom bar
      {{840, 839, 838, 840}, 36, 36, G::Power, 0, L::Flat},
      {{842, 842, 847, 842}, 24, 24, G::Minimise, 0, L::Flat},
      {{843, 843, 845, 843}, 24, 24, G::Maximise, 0, L::Flat},
      {{868, 867, 869, 868}, 40, 40, G::Lock, 0, L::Flat},
      {{871, 870, 872, 871}, 40, 40, G::FullScreen, 0, L::Flat},
      {{849, 848, 850, 849}, 40, 40, G::Speaker, 0, L::Flat},
      {{853, 852, 854, 853}, 40, 40, G::SpeakerOff, 0, L::Flat},
      {{865, 864, 866, 865}, 40, 40, G::Layout, 0, L::Flat},
      {{862, 861, 863, 862}, 40, 40, G::Camera, 0, L::Flat},
      {{859, 858, 860, 859}, 40, 40, G::Playback, 0, L::Flat},
      {{857, 856, 855, 857}, 40, 40, G::Gear, 0, L::Flat},
      {{874, 875, 875, 874}, 40, 40, G::Network, 0, L::Flat},
      {{918, 919, 919, 918}, 40, 40, G::NetworkOff, 0, L::Flat},
      // V1 PTZ column
      {{889, 891, 890, 889}, 22, 18, G::Plus, 0, L::Raised},
      {{892, 888, 893, 892}, 22, 18, G::Minus, 0, L::Raised},
      {{912, 914, 913, 912}, 32, 18, G::PresetForm, 0, L::Raised},
      {{915, 911, 916, 915}, 32, 18, G::PtzSettings, 0, L::Raised},
      {{906, 894, 907, 906}, 48, 12, G::Up, 0, L::Pad},
      {{895, 897, 896, 895}, 48, 12, G::Down, 0, L::Pad},
      {{898, 900, 899, 898}, 20, 40, G::Left, 0, L::Pad},
      {{904, 910, 905, 904}, 20, 40, G::Right, 0, L::Pad},
      {{901, 903, 902, 901}, 28, 28, G::Auto, 0, L::Pad},
      // Floating PTZ panel
      {{790, 789, 791, 790}, 97, 22, G::Close, 0, L::Header},
      {{793, 792, 794, 793}, 36, 24, G::Up, 0, L::Pad},
      {{801, 803, 802, 801}, 28, 30, G::Left, 0, L::Pad},
      {{805, 805, 804, 805}, 26, 26, G::Auto, 0, L::Pad},
      {{795, 797, 796, 795}, 28, 30, G::Right, 0, L::Pad},
      {{798, 800, 799, 798}, 36, 24, G::Down, 0, L::Pad},
      {{807, 806, 808, 807}, 22, 22, G::Minus, 0, L::Raised},
      {{810, 809, 811, 810}, 22, 22, G::Plus, 0, L::Raised},
      {{818, 817, 819, 818}, 22, 22, G::Minus, 0, L::Raised},
      {{824, 823, 825, 824}, 22, 22, G::Plus, 0, L::Raised},
      {{821, 820, 822, 821}, 22, 22, G::Minus, 0, L::Raised},
      {{827, 826, 828, 827}, 22, 22, G::Plus, 0, L::Raised},
      {{813, 815, 816, 813}, 26, 22, G::PresetForm, 0, L::Raised},
      {{814, 814, 814, 814}, 26, 22, G::None, 0, L::Raised},
      {{812, 812, 812, 812}, 26, 22, G::None, 0, L::Raised},
      // V1 channel panel
      {{880, 879, 881, 880}, 102, 22, G::None, 0, L::Header},
      {{885, 885, 886, 885}, 50, 20, G::None, 0, L::Raised},
      // Snapshot viewer and floating channel window
      {{329, 331, 330, 332}, 22, 20, G::Save, 0, L::Raised},
      {{333, 335, 334, 336}, 22, 20, G::Close, 0, L::Raised},
  };
  // The returned reference points at the static vector, so it stays valid for the rest of the
  // program.
  return table;
}

// A piece row reads: id, width, height, piece kind, style. The drawing code passes the style only
// to the indicator lamps, where 2 selects the light V1 lamps. Every other piece ignores it.
const std::vector<PieceArt> &Pieces() {
  using P = Piece;
  // Some kinds appear twice under a new id: 788 is drawn as a V1Tile and 328 as a StdTopTile. The
  // same drawing is then saved under a second id, at the size in that row.
  static const std::vector<PieceArt> table = {
      {491, 240, 30, P::StdTopLeft, 0},      {493, 8, 30, P::StdTopTile, 0},        {502, 204, 102, P::StdTopRight, 0},
      {495, 30, 8, P::StdLeftTile, 0},       {501, 30, 200, P::StdLeftLower, 0},    {496, 204, 8, P::StdRightTile, 0},
      {492, 240, 88, P::StdBottomLeft, 0},   {503, 200, 88, P::StdBottomA, 0},      {499, 36, 88, P::StdBottomB, 0},
      {498, 8, 88, P::StdBottomTile, 0},     {497, 356, 88, P::StdBottomButtons, 0}, {500, 204, 403, P::StdPtzPanel, 0},
      {698, 29, 20, P::OemTopLeft, 1},       {700, 8, 20, P::OemTopTile, 1},        {702, 157, 102, P::OemTopRight, 1},
      {699, 16, 12, P::OemLeftTop, 1},       {701, 16, 8, P::OemLeftTile, 1},       {705, 146, 8, P::OemRightTile, 1},
      {706, 384, 92, P::OemBottomLeft, 1},   {707, 8, 92, P::OemBottomTile, 1},     {785, 146, 137, P::OemInfo, 1},
      {704, 640, 92, P::OemBottomRight, 1},  {834, 8, 8, P::V1Tile, 2},             {877, 122, 100, P::V1Top, 2},
      {878, 122, 59, P::V1Clock, 2},         {876, 122, 177, P::V1PtzPanel, 2},
      {788, 8, 8, P::V1Tile, 2},  // the floating PTZ panel's background
      {328, 8, 30, P::StdTopTile, 0},  // the snapshot viewer's caption
      {572, 16, 16, P::IndicatorOff, 0},     {573, 16, 16, P::IndicatorOn, 0},      {574, 16, 16, P::IndicatorRec, 0},
      {775, 15, 15, P::IndicatorOff, 1},     {780, 15, 15, P::IndicatorOn, 1},      {779, 15, 15, P::IndicatorRec, 1},
      {883, 24, 13, P::IndicatorOff, 2},     {887, 24, 13, P::IndicatorOn, 2},      {884, 24, 13, P::IndicatorRec, 2},
      {560, 16, 16, P::TreeChannel, 0},      {562, 16, 16, P::TreeRoot, 0},
      {569, 18, 12, P::SliderThumb, 0},      {570, 70, 15, P::SliderLow, 0},        {571, 70, 15, P::SliderHigh, 0},
  };
  // Like Buttons, this returns the one static table by reference.
  return table;
}

}  // namespace skin_art
