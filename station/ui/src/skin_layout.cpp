/*
 * Computes, without touching any widget, where each main-window control goes for each skin and
 * window size, as an ordered list of placement steps. LayoutFor picks the standard, OEM or V1
 * layout, each built through the Steps helper from the sizes in LayoutInput. V1 also appends the
 * channel-panel steps from LayoutChannelPanel. Steps are meant to be replayed in order, so a later
 * Hide, Show or Place of an id overrides an earlier one, and SkinLayout::Placed and Visible follow
 * the same rule. The remaining functions supply the skin choice, frame bitmaps, top-picture file
 * names, tooltips, the maximise toggle and the network status button.
 */
#include "station/ui/skin_layout.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace station::ui {

// Only the first byte matters; a missing or empty file gives 0.
int ReadSkinByte(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  const int c = std::fgetc(f);
  std::fclose(f);
  return c == EOF ? 0 : c;
}

// The system-skin byte wins: 1 there means V1 whatever the skin byte is. Bytes 1 and 0 give OEM,
// and 0 and 0 give standard.
Skin ChooseSkin(int skinByte, int sysSkinByte) {
  if (sysSkinByte == 1) return Skin::V1;
  if (skinByte == 1) return Skin::Oem;
  return Skin::Standard;
}

// Negative sizes clamp to 0, so MakeRect(0, 0, -20, 30) is 0 wide; positions are kept as given.
Rect MakeRect(int x, int y, int w, int h) { return Rect{x, y, std::max(0, w), std::max(0, h)}; }

// Searches from the end, so the latest placement with a rectangle wins; hide and show steps are
// passed over.
const Placement *SkinLayout::Placed(int id) const {
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    if (it->id == id && it->op == Placement::Op::Place && it->rect) return &*it;
  return nullptr;
}

bool SkinLayout::Visible(int id) const {
  // Starts visible and replays every step for the id. A placement with bitmaps counts as a show,
  // and a placement without bitmaps leaves visibility unchanged.
  bool visible = true;
  for (const Placement &p : steps) {
    if (p.id != id) continue;
    if (p.op == Placement::Op::Hide) visible = false;
    if (p.op == Placement::Op::Show) visible = true;
    if (p.op == Placement::Op::Place && p.bitmaps) visible = true;
  }
  return visible;
}

int IndicatorBitmap(Skin skin, int state) {
  // Rows are chosen by the skin's enum value and columns by state 0 to 2; any other state gives 0.
  static const int kBitmaps[3][3] = {{572, 573, 574}, {775, 780, 779}, {883, 887, 884}};
  if (state < 0 || state > 2) return 0;
  return kBitmaps[static_cast<int>(skin)][state];
}

namespace {

constexpr uint32_t kPanelText = 0xADB8FF;  // RGB(173,184,255)

// Collects the steps of one layout run.
class Steps {
 public:
  explicit Steps(SkinLayout &out) : out_(out) {}
  // The returned reference points into out.steps and is valid only until the next step is added,
  // since push_back may move the vector.
  Placement &Place(int id, Rect r) {
    Placement p;
    p.id = id;
    p.rect = r;
    out_.steps.push_back(p);
    return out_.steps.back();
  }
  // A frame piece: its rectangle and its text cleared.
  void Frame(int id, int x, int y, int w, int h) { Place(id, MakeRect(x, y, w, h)).text = ""; }
  void Button(int id, ButtonBitmaps b, int x, int y) {
    // Zero size; only x and y are used for a placement with bitmaps.
    Placement &p = Place(id, Rect{x, y, 0, 0});
    p.bitmaps = b;
  }
  void Hide(std::initializer_list<int> ids) {
    for (int id : ids) Op(Placement::Op::Hide, id);
  }
  void HideRange(int first, int last) {
    for (int id = first; id <= last; ++id) Op(Placement::Op::Hide, id);
  }
  void Show(int id) { Op(Placement::Op::Show, id); }

 private:
  void Op(Placement::Op op, int id) {
    Placement p;
    p.op = op;
    p.id = id;
    out_.steps.push_back(p);
  }
  SkinLayout &out_;
};

Rect WindowRect(const LayoutInput &in) {
  // Centred when not maximised: a 1024 by 768 window on a 1920 by 1080 screen starts at 448, 156.
  if (in.maximized) return Rect{0, 0, in.width, in.height};
  return Rect{in.screenWidth / 2 - in.width / 2, in.screenHeight / 2 - in.height / 2, in.width, in.height};
}

// Every indicator whose state is known gets that state's bitmap.
void ApplyIndicatorStates(Steps &s, Skin skin, const LayoutInput &in, SkinLayout &out) {
  for (int k = 0; k < kIndicatorCount; ++k) {
    const int state = in.indicatorStates[k];
    if (state < 0 || state > 2) continue;
    // The new step reuses the latest rectangle placed for that indicator, or an all-zero rectangle
    // if there is none, and carries the state's bitmap. Apply runs it after the layout's own
    // placement, so this background replaces the default one.
    const Placement *placed = out.Placed(id::kFirstIndicator + k);
    Placement &p = s.Place(id::kFirstIndicator + k, placed ? *placed->rect : Rect{});
    p.background = IndicatorBitmap(skin, state);
  }
}

// The title keys and the two camera keys, placed alike by the standard and OEM layouts.
void SharedTitleKeys(Steps &s, int Wc) {
  s.Button(1024, {505, 505, 504, 505}, Wc - 52, 0);
  s.Button(1014, {227, 227, 228, 227}, Wc - 31, 0);
  s.Button(1015, {231, 231, 232, 231}, Wc - 94, 1);
}
void SharedCameraKeys(Steps &s, int Wc) {
  s.Button(1026, {318, 319, 320, 320}, Wc - 126, 348);
  s.Button(1027, {321, 322, 317, 317}, Wc - 72, 348);
}

// The preset keys, placed alike by the standard and OEM layouts.
void SharedPtzSpares(Steps &s, int Wc, int Hc) {
  s.Button(1035, {534, 533, 535, 534}, Wc - 184, Hc - 230);
  s.Button(1037, {537, 536, 538, 537}, Wc - 71, Hc - 230);
  s.Button(1036, {540, 539, 541, 540}, Wc - 128, Hc - 230);
}

}  // namespace

SkinLayout LayoutStandard(const LayoutInput &in) {
  SkinLayout out;
  Steps s(out);
  const int W = in.width, H = in.height, Wc = in.clientWidth, Hc = in.clientHeight;
  out.window = WindowRect(in);
  // Two optional bands open on wider windows: A is 200 from width 1205 and B is 36 from width
  // 1250, and C takes what is left. So 240 + A + B + C always equals W - 560, where 1200 starts.
  // At W = 1280, A = 200, B = 36 and C = 244.
  const int A = W >= 1205 ? 200 : 0, Ah = W >= 1205 ? 88 : 0;
  const int B = W >= 1250 ? 36 : 0, Bh = W >= 1250 ? 88 : 0;
  const int C = W - A - B - 800;
  // Height of the left column above the bottom band. At H = 768, M = 450, so 1208 starts at 480
  // and the bottom band at 680, ending at 768.
  const int M = std::max(0, H - 318);

  s.Frame(1196, 0, 0, 240, 30);
  s.Frame(1197, 240, 0, W - 444, 30);
  s.Frame(1198, W - 204, 0, 204, 102);
  s.Frame(1202, 0, 30, 30, M);
  s.Frame(1208, 0, M + 30, 30, 200);
  // 1205 ends at 102 + H - 505 = H - 403, where 1201 begins.
  s.Frame(1205, W - 204, 102, 204, H - 505);
  s.Frame(1199, 0, M + 230, 240, 88);
  s.Frame(1209, 240, M + 230, A, Ah);
  s.Frame(1206, 240 + A, M + 230, B, Bh);
  s.Frame(1207, 240 + A + B, M + 230, C, 88);
  s.Frame(1200, W - 560, M + 230, 356, 88);
  s.Frame(1201, W - 204, H - 403, 204, 403);

  s.Button(1002, {214, 216, 215, 214}, Wc - 77, Hc - 70);
  s.Button(1003, {223, 223, 224, 223}, Wc - 73, 0);
  SharedTitleKeys(s, Wc);
  s.Button(1008, {265, 267, 266, 265}, Wc - 184, Hc - 50);
  // 1008 and 1028 share one spot; BuildUi hides 1028 after the layout.
  s.Button(1028, {290, 292, 291, 290}, Wc - 184, Hc - 50);
  s.Button(1017, {294, 295, 296, 296}, Wc - 126, 186);
  s.Button(1018, {297, 298, 299, 299}, Wc - 72, 186);
  s.Button(1019, {300, 301, 302, 302}, Wc - 126, 225);
  s.Button(1020, {303, 304, 305, 305}, Wc - 72, 225);
  s.Button(1021, {306, 307, 308, 308}, Wc - 126, 265);
  s.Button(1022, {309, 310, 293, 293}, Wc - 72, 265);
  s.Button(1006, {286, 288, 287, 286}, Wc - 72, Hc - 395);
  s.Button(1005, {260, 262, 261, 260}, Wc - 160, Hc - 395);
  s.Button(1001, {278, 280, 279, 278}, Wc - 313, Hc - 78);
  s.Button(1010, {274, 276, 275, 274}, Wc - 254, Hc - 78);
  s.Button(1023, {315, 311, 316, 315}, Wc - 431, Hc - 50);
  s.Button(1007, {256, 258, 257, 256}, Wc - 313, Hc - 50);
  s.Button(1012, {282, 284, 283, 282}, Wc - 254, Hc - 50);
  s.Button(1025, {314, 313, 312, 312}, Wc - 372, Hc - 78);
  s.Button(1011, {252, 254, 253, 252}, Wc - 372, Hc - 50);
  s.Button(1009, {553, 552, 554, 553}, Wc - 431, Hc - 78);
  s.Button(1221, {550, 549, 551, 550}, Wc - 549, Hc - 50);
  s.Button(1222, {547, 546, 548, 547}, Wc - 490, Hc - 50);
  SharedCameraKeys(s, Wc);
  s.Button(1029, {507, 506, 508, 507}, Wc - 184, Hc - 358);
  s.Button(1030, {507, 506, 508, 507}, Wc - 184, Hc - 328);
  s.Button(1032, {510, 509, 511, 510}, Wc - 72, Hc - 358);
  s.Button(1033, {510, 509, 511, 510}, Wc - 72, Hc - 328);
  s.Button(1031, {516, 515, 517, 516}, Wc - 184, Hc - 299);
  s.Button(1034, {513, 512, 514, 513}, Wc - 72, Hc - 299);
  s.Button(1038, {519, 518, 520, 519}, Wc - 122, Hc - 199);
  s.Button(1041, {522, 521, 523, 522}, Wc - 121, Hc - 109);
  s.Button(1039, {525, 524, 526, 525}, Wc - 166, Hc - 154);
  s.Button(1040, {528, 527, 529, 528}, Wc - 76, Hc - 154);
  s.Button(1042, {531, 530, 532, 531}, Wc - 121, Hc - 154);
  SharedPtzSpares(s, Wc, Hc);

  s.Place(id::kLink, MakeRect(Wc - 546, Hc - 71, 105, 13));
  s.Place(id::kPresetEdit, MakeRect(Wc - 184, Hc - 258, 142, 20));
  s.Place(id::kPresetSpin, MakeRect(Wc - 42, Hc - 258, 20, 20));
  s.Place(id::kVolume, MakeRect(Wc - 155, Hc - 45, 70, 15));
  s.Place(id::kTree, MakeRect(Wc - 184, 101, 164, H - 503));

  for (int k = 0; k < kIndicatorCount; ++k) {
    // Nine per row on a 16 px grid; indicator 10 sits at 51, Hc - 62.
    Placement &p = s.Place(id::kFirstIndicator + k, MakeRect(35 + 16 * (k % 9), Hc - 78 + 16 * (k / 9), 16, 16));
    p.background = 572;
    p.text = "";
  }
  ApplyIndicatorStates(s, Skin::Standard, in, out);

  // These hides come after the placements of 1017 to 1022 above, so those buttons end hidden in
  // this layout.
  s.Hide({1017, 1018, 1044, 1019, 1047, 1020, 1021, 1022, 1016, 1287, 1288, 1289, 1088, 1135, 1004, 1086, 1087});
  s.HideRange(1210, 1220);
  s.Hide({1223, 1045, 1046, 1049, 1048, 1043});
  return out;
}

SkinLayout LayoutOem(const LayoutInput &in) {
  SkinLayout out;
  Steps s(out);
  const int W = in.width, H = in.height, Wc = in.clientWidth, Hc = in.clientHeight;
  out.window = WindowRect(in);

  s.Frame(1196, 0, 0, 29, 20);
  // 1199, 1209 and 1201 tile the bottom band: 384 + (W - 1024) = W - 640, so 1209 is zero wide at
  // W = 1024.
  s.Frame(1197, 29, 0, W - 186, 20);
  s.Frame(1198, W - 157, 0, 157, 102);
  s.Frame(1202, 0, 20, 16, 12);
  s.Frame(1208, 0, 32, 16, H - 124);
  s.Frame(1205, W - 146, 102, 146, H - 331);
  s.Frame(1199, 0, H - 92, 384, 92);
  s.Frame(1209, 384, H - 92, W - 1024, 92);
  s.Hide({1207, 1200});
  s.Frame(1201, W - 640, H - 92, 640, 92);
  s.Frame(1206, W - 146, H - 229, 146, 137);
  // Needs an explicit show, because a frame placement has no bitmaps and so leaves visibility
  // unchanged.
  s.Show(1206);

  s.Button(1002, {709, 711, 710, 709}, Wc - 89, Hc - 50);
  s.Button(1011, {761, 760, 762, 761}, Wc - 555, Hc - 65);
  s.Button(1007, {764, 763, 765, 764}, Wc - 408, Hc - 65);
  s.Button(1008, {770, 772, 771, 770}, Wc - 334, Hc - 65);
  s.Button(1028, {773, 769, 774, 773}, Wc - 334, Hc - 65);
  s.Button(1012, {782, 781, 783, 782}, Wc - 262, Hc - 65);
  s.Button(1003, {758, 757, 759, 758}, Wc - 188, Hc - 65);
  SharedTitleKeys(s, Wc);
  s.Button(1006, {286, 288, 287, 286}, Wc - 72, Hc - 84);
  s.Button(1005, {260, 262, 261, 260}, Wc - 160, Hc - 84);
  s.Button(1016, {755, 754, 756, 755}, Wc - 125, 202);
  // Records the top-left of 1016, which MainWindowSkin keeps as its PTZ anchor.
  out.ptzAnchor = Point{Wc - 125, 202};
  s.Button(1001, {749, 748, 750, 749}, Wc - 125, 276);
  s.Button(1010, {752, 751, 753, 752}, Wc - 125, 354);
  s.Button(1009, {553, 552, 554, 553}, Wc - 867, Hc - 78);
  s.Button(1017, {743, 745, 744, 743}, Wc - 128, 104);
  s.Button(1018, {746, 742, 747, 746}, Wc - 100, 104);
  s.Button(1044, {740, 739, 741, 740}, Wc - 72, 104);
  s.Button(1019, {734, 733, 735, 734}, Wc - 44, 104);
  s.Button(1047, {737, 736, 738, 737}, Wc - 128, 130);
  s.Button(1020, {731, 730, 732, 731}, Wc - 100, 130);
  s.Button(1021, {727, 729, 728, 727}, Wc - 72, 130);
  s.Button(1022, {725, 724, 726, 725}, Wc - 44, 130);
  s.Button(1025, {718, 720, 720, 719}, Wc - 128, 156);
  s.Button(1221, {713, 712, 714, 713}, Wc - 100, 156);
  s.Button(1023, {722, 721, 723, 722}, Wc - 72, 156);
  s.Button(1222, {716, 715, 717, 716}, Wc - 44, 156);
  SharedCameraKeys(s, Wc);
  s.Button(1029, {507, 506, 508, 507}, Wc - 620, Hc - 47);
  s.Button(1030, {507, 506, 508, 507}, Wc - 620, Hc - 17);
  s.Button(1032, {510, 509, 511, 510}, Wc - 508, Hc - 47);
  s.Button(1033, {510, 509, 511, 510}, Wc - 508, Hc - 17);
  s.Button(1031, {516, 515, 517, 516}, Wc - 620, Hc + 12);
  s.Button(1034, {513, 512, 514, 513}, Wc - 508, Hc + 12);
  s.Button(1038, {519, 518, 520, 519}, Wc - 558, Hc + 112);
  s.Button(1041, {522, 521, 523, 522}, Wc - 557, Hc - 109);
  s.Button(1039, {525, 524, 526, 525}, Wc - 602, Hc - 154);
  s.Button(1040, {528, 527, 529, 528}, Wc - 76, Hc - 154);
  s.Button(1042, {531, 530, 532, 531}, Wc - 121, Hc - 154);
  SharedPtzSpares(s, Wc, Hc);

  // The date and time captions paint with their own fonts; the user, disk and version statics
  // take the window's height-12 face.
  const FontSpec f12{"Arial", -12, 0};
  {
    Placement &date = s.Place(id::kDate, MakeRect(Wc - 126, Hc - 220, 100, 16));
    date.font = FontSpec{"Microsoft Sans Serif", 14, 0};
    date.noFill = 1;
    date.indent = 10;
    date.textColour = 0x00FFFF;
    Placement &time = s.Place(id::kTime, MakeRect(Wc - 124, Hc - 190, 200, 32));
    time.noFill = 1;
    time.font = FontSpec{"Microsoft Sans Serif", 30, 700};
    time.textColour = 0x00FF00;
    time.indent = 0;
  }
  s.Place(id::kUser, MakeRect(Wc - 120, Hc - 150, 100, 16)).font = f12;
  s.Place(id::kDisk, MakeRect(Wc - 120, Hc - 130, 100, 16)).font = f12;
  {
    Placement &version = s.Place(id::kVersion, MakeRect(Wc - 120, Hc - 110, 100, 16));
    version.font = f12;
    char text[64];
    std::snprintf(text, sizeof text, "系统版本:V%d.%d.%d", 2, 8, 4);
    version.text = text;
  }
  s.Place(id::kPresetEdit, MakeRect(Wc - 126, Hc - 258, 142, 20));
  s.Place(id::kPresetSpin, MakeRect(Wc + 16, Hc - 258, 20, 20));
  s.Place(id::kVolume, MakeRect(Wc - 155, Hc - 45, 70, 15));
  s.Place(id::kTree, MakeRect(Wc - 126, 101, 106, H - 329));

  // Only the first 32 indicators get a spot: 16 per row, 23 px apart, in rows 18 px apart.
  // Indicator 17 sits at 38, Hc - 32.
  for (int k = 0; k < 32; ++k) {
    Placement &p = s.Place(id::kFirstIndicator + k, MakeRect(15 + 23 * (k % 16), Hc - 50 + 18 * (k / 16), 15, 15));
    p.background = 775;
    p.text = "";
  }
  s.HideRange(id::kFirstIndicator + 32, id::kFirstIndicator + 35);
  ApplyIndicatorStates(s, Skin::Oem, in, out);

  // Many controls placed above end hidden, among them the tree and 1029 to 1042, because these
  // hides come last.
  s.Hide({id::kTree, 1244, 1243, 1026, 1027});
  s.HideRange(1029, 1042);
  s.Hide({id::kVolume, 1024, 1014, 1015, 1009, 1006, 1005, 1004, 1287, 1288, 1086, 1087});
  s.HideRange(1210, 1220);
  s.Hide({1223, 1045, 1046, 1049, 1048});
  return out;
}

SkinLayout LayoutChannelPanel(const LayoutInput &in) {
  SkinLayout out;
  Steps s(out);
  const int W = in.width, H = in.height;
  // Windows 768 or more tall move the upper rows down by 25 px and show the upper indicators and
  // the All and None buttons.
  const bool tall = H >= 768;
  // Modes outside 0 to 2 clamp to the nearest one.
  const int mode = std::clamp(in.panelMode, 0, 2);
  auto v = [tall](int whenTall, int otherwise) { return tall ? whenTall : otherwise; };
  struct Row {
    int h1045, h1046, h1049, h1048, G, E;
  };
  // Each higher mode moves one more header up from the bottom group. In mode 0 only 1045 sits at
  // the top, and in mode 2 so do 1046 and 1049. E is always 148 px below G; in tall mode 1, G is
  // 235 and E is 383.
  const Row rows[3] = {
      {v(189, 164), H - 349, H - 326, H - 303, v(212, 187), v(360, 335)},
      {v(189, 164), v(212, 187), H - 326, H - 303, v(235, 210), v(383, 358)},
      {v(189, 164), v(212, 187), v(235, 210), H - 303, v(258, 233), v(406, 381)},
  };
  const Row &r = rows[mode];

  for (int k = 0; k < kIndicatorCount; ++k) {
    // Four per row, 27 px apart, in rows 16 px apart below r.G; indicator 5 sits at W - 85, G +
    // 16.
    Placement &p = s.Place(id::kFirstIndicator + k, MakeRect(W - 112 + 27 * (k % 4), r.G + 16 * (k / 4), 24, 13));
    p.background = 883;
    p.text = std::to_string(k + 1);
    p.channel = k;
    p.clickable = 1;
    p.textColour = 0x000000;
    // Labels 10 and up (k above 8) have two digits and get the smaller indent.
    p.indent = k > 8 ? 5 : 8;
    p.font = FontSpec{"微软雅黑", 16, 0};
  }
  // Shown again when tall, so that a smaller window before does not leave them hidden.
  for (int k = 16; k < kIndicatorCount; ++k) {
    if (tall)
      s.Show(id::kFirstIndicator + k);
    else
      s.Hide({id::kFirstIndicator + k});
  }

  const ButtonBitmaps header{880, 879, 881, 880};
  const struct {
    int id, y, text;
  } headers[] = {{1048, r.h1048, 741}, {1049, r.h1049, 742}, {1046, r.h1046, 743}, {1045, r.h1045, 758}};
  for (const auto &h : headers) {
    s.Button(h.id, header, W - 112, h.y);
    // Steps::Button returns nothing, so the step just added is taken from the back of the list.
    Placement &p = out.steps.back();
    p.drawText = 1;
    p.textColour = kPanelText;
    p.textId = h.text;
  }

  // 1005 switches every channel on and 1006 every channel off, so 1005 reads "All" and 1006 "None".
  s.Button(1006, {885, 885, 886, 286}, W - 57, r.E);
  out.steps.back().textId = 745;
  s.Button(1005, {885, 885, 886, 885}, W - 112, r.E);
  out.steps.back().textId = 744;
  // Marks every placement of 1006 and 1005 that has bitmaps; in this layout that is the one just
  // added for each.
  for (int idAllNone : {1006, 1005}) {
    for (Placement &p : out.steps)
      if (p.id == idAllNone && p.bitmaps) {
        p.drawText = 1;
        p.textColour = kPanelText;
      }
  }
  // Short windows hide the two buttons after placing them, so Visible reports them hidden.
  if (!tall) s.Hide({1006, 1005});
  return out;
}

SkinLayout LayoutV1(const LayoutInput &in) {
  SkinLayout out;
  Steps s(out);
  const int W = in.width, H = in.height;
  // X is the left edge of the 122 px right column, and Y is the top of the 86 px bottom strip.
  const int X = W - 122, Y = H - 86;
  out.window = WindowRect(in);

  s.Frame(1196, 0, 0, X, Y);
  s.Frame(1197, X, 0, 122, 100);
  s.Frame(1198, X, 100, 122, 59);
  // 1208 fills from 159 down to Y - 177, where 1205 starts.
  s.Frame(1208, X, 159, 122, Y - 336);
  s.Frame(1205, X, Y - 177, 122, 177);
  s.Frame(1201, 0, Y, W, H - Y);

  s.Button(1002, {840, 839, 838, 840}, W - 48, H - 68);
  s.Button(1003, {842, 842, 847, 842}, W - 108, H - 58);
  s.Button(1024, {843, 843, 845, 843}, W - 77, H - 58);
  s.Button(1012, {868, 867, 869, 868}, W - 163, H - 71);
  s.Button(1025, {871, 870, 872, 871}, W - 219, H - 71);
  s.Button(1008, {849, 848, 850, 849}, W - 275, H - 71);
  s.Button(1028, {853, 852, 854, 853}, W - 275, H - 71);
  s.Button(1009, {865, 864, 866, 865}, W - 331, H - 71);
  s.Button(1007, {862, 861, 863, 862}, W - 387, H - 71);
  s.Button(1010, {859, 858, 860, 859}, W - 443, H - 71);
  s.Button(1001, {857, 856, 855, 857}, W - 499, H - 71);

  const FontSpec small{"", 12, 0};
  auto caption = [&](int captionId, int textId, int x, int y, int w, uint32_t colour) {
    Placement &p = s.Place(captionId, MakeRect(x, y, w, 12));
    p.noFill = 1;
    p.background = 834;
    p.font = small;
    p.textId = textId;
    p.textColour = colour;
  };
  // The first caption's text depends on the remembered-login flag.
  caption(1215, in.rememberLogin ? 746 : 765, W - 160, H - 24, 50, kPanelText);
  caption(1214, 747, W - 218, H - 24, 50, kPanelText);
  caption(1217, 748, W - 272, H - 24, 50, kPanelText);
  caption(1213, 749, W - 328, H - 24, 50, kPanelText);
  caption(1212, 750, W - 384, H - 24, 50, kPanelText);
  caption(1211, 751, W - 440, H - 24, 60, kPanelText);
  caption(1210, 752, W - 496, H - 24, 60, kPanelText);
  caption(1216, 753, W - 562, H - 24, 60, kPanelText);
  constexpr uint32_t kNavy = 0x101D3F;  // RGB(16,29,63)
  caption(1218, 754, X + 48, Y - 78, 60, kNavy);
  caption(1219, 755, X + 48, Y - 58, 60, kNavy);
  caption(1220, 756, X + 48, Y - 37, 60, kNavy);
  caption(1223, 757, X + 48, Y - 16, 60, kNavy);

  s.Button(1031, {889, 891, 890, 889}, X + 8, Y - 81);
  s.Button(1034, {892, 888, 893, 892}, X + 91, Y - 81);
  s.Button(1029, {889, 891, 890, 889}, X + 8, Y - 60);
  s.Button(1032, {892, 888, 893, 892}, X + 91, Y - 60);
  s.Button(1030, {889, 891, 890, 889}, X + 8, Y - 39);
  s.Button(1033, {892, 888, 893, 892}, X + 91, Y - 39);
  s.Button(1087, {912, 914, 913, 912}, X + 82, Y - 176);
  s.Button(1086, {915, 911, 916, 915}, X + 7, Y - 176);
  s.Button(1038, {906, 894, 907, 906}, X + 35, Y - 161);
  s.Button(1041, {895, 897, 896, 895}, X + 35, Y - 108);
  s.Button(1039, {898, 900, 899, 898}, X + 22, Y - 148);
  s.Button(1040, {904, 910, 905, 904}, X + 75, Y - 148);
  s.Button(1042, {901, 903, 902, 901}, X + 45, Y - 138);
  // The PTZ anchor sits at the top-left of 1086's row.
  out.ptzAnchor = Point{X + 8, Y - 176};

  {
    Placement &time = s.Place(id::kTime, MakeRect(X + 16, 110, 200, 32));
    time.noFill = 1;
    time.font = FontSpec{"", 26, 0};
    time.textColour = 0xFFFFFF;
    Placement &date = s.Place(id::kDate, MakeRect(X + 37, 145, 50, 16));
    date.noFill = 1;
    date.font = FontSpec{"", 10, 0};
    date.textColour = 0xFFFFFF;
  }

  // Makes MainWindowSkin::Layout reset its panel mode to 0 and call channelPanelLaidOut, matching
  // the mode-0 panel appended here.
  out.panelModeReset = true;
  LayoutInput panel = in;
  panel.panelMode = 0;
  SkinLayout p = LayoutChannelPanel(panel);
  // The panel steps follow the V1 steps, and the hides below come after both, so the hides
  // override either.
  out.steps.insert(out.steps.end(), p.steps.begin(), p.steps.end());

  s.Hide({1199, 1209, 1206, 1207, 1200, 1202, 1014, 1015, 1023, 1026, 1027, 1035, 1037, 1036, 1011, 1222, 1221, 1017,
          1018, 1044, 1019, 1047, 1020, 1021, 1022, 1016, 1004, id::kPresetEdit, id::kPresetSpin, id::kVolume, id::kTree,
          1289, 1088, 1135, id::kLink});
  return out;
}

// Any value other than Oem and V1 falls back to the standard layout.
SkinLayout LayoutFor(Skin skin, const LayoutInput &in) {
  switch (skin) {
    case Skin::Oem:
      return LayoutOem(in);
    case Skin::V1:
      return LayoutV1(in);
    case Skin::Standard:
      break;
  }
  return LayoutStandard(in);
}

// Each piece gets a built-in bitmap and a flag that lets the top-picture file replace it; in each
// list exactly one piece carries the flag.
std::vector<FramePiece> FrameBitmaps(Skin skin) {
  switch (skin) {
    case Skin::Standard:
      return {{1196, 491, false}, {1197, 493, false}, {1198, 502, true},  {1202, 495, false},
              {1208, 501, false}, {1205, 496, false}, {1199, 492, false}, {1209, 503, false},
              {1206, 499, false}, {1207, 498, false}, {1200, 497, false}, {1201, 500, false}};
    case Skin::Oem:
      return {{1196, 698, false}, {1197, 700, false}, {1198, 702, true},  {1202, 699, false},
              {1208, 701, false}, {1205, 705, false}, {1199, 706, false}, {1209, 707, false},
              {1206, 785, false}, {1207, 498, false}, {1200, 497, false}, {1201, 704, false}};
    case Skin::V1:
      return {{1196, 834, false}, {1197, 877, true},  {1198, 878, false}, {1202, 834, false},
              {1208, 834, false}, {1205, 876, false}, {1199, 834, false}, {1209, 834, false},
              {1206, 834, false}, {1207, 834, false}, {1200, 834, false}, {1201, 834, false}};
  }
  return {};
}

const char *TopPictureFile(Skin skin) {
  switch (skin) {
    case Skin::Oem:
      return "main_top_oem1.dll";
    case Skin::V1:
      return "V1main_top.dll";
    case Skin::Standard:
      break;
  }
  return "main_top.dll";
}

const std::vector<ButtonTip> &ButtonTips() {
  // Pairs of button id and tooltip string resource id, built once on the first call.
  static const std::vector<ButtonTip> tips = {
      {1001, 361}, {1002, 365}, {1005, 356}, {1006, 357}, {1007, 358}, {1008, 359}, {1009, 708}, {1010, 362},
      {1011, 363}, {1012, 364}, {1017, 366}, {1018, 367}, {1044, 714}, {1047, 715}, {1019, 368}, {1020, 369},
      {1021, 370}, {1022, 371}, {1023, 372}, {1025, 373}, {1029, 500}, {1032, 501}, {1030, 502}, {1033, 542},
      {1031, 543}, {1034, 544}, {1035, 545}, {1036, 546}, {1037, 547}, {1038, 548}, {1041, 549}, {1039, 550},
      {1040, 551}, {1042, 552}, {1221, 709}, {1222, 710},
  };
  return tips;
}

WindowSize ToggleMaximized(const WindowSize &now, int screenWidth, int screenHeight) {
  // Restoring caps each side separately, so 1920 by 1080 becomes 1024 by 768 and 800 by 600 stays
  // as it is. Maximising ignores the current size.
  if (now.maximized) return WindowSize{std::min(now.width, 1024), std::min(now.height, 768), false};
  return WindowSize{screenWidth, screenHeight, true};
}

Placement NetworkStatusButton(int windowWidth, int windowHeight, bool networkEnabled) {
  const int n = networkEnabled ? 874 : 918;
  Placement p;
  p.id = id::kNetworkStatus;
  // Zero size, as for other bitmap buttons, placed 555 px left of and 71 px above the window's
  // bottom-right corner.
  p.rect = Rect{windowWidth - 555, windowHeight - 71, 0, 0};
  // Normal and disabled use n; pressed and hover use n + 1.
  p.bitmaps = ButtonBitmaps{n, n + 1, n + 1, n};
  return p;
}

}  // namespace station::ui
