// The text effect and fade row groups: one table of fields serves the plain 17-row effect group
// and the Link's 19-row groups, which add the effect's alpha and the gradient's start colour.
#include "autorun/inspector/group_rows.h"
#include "autorun/inspector/value_list_editor.h"

namespace autorun {

namespace {

// The enum order is the Link group's row order. kPlainFields is the same list without kAlpha and
// kGradientStart.
enum Field {
  kAngle, kAlpha, kSpray, kBlur, kNoise, kHorzMirror, kVertMirror, kOutline, kGradientStyle, kGradientStart,
  kGradientEnd, kTextureImage, kTextureStyle, kShadow, kShadowColor, kShadowAlpha, kShadowBlur, kShadowX, kShadowY,
};

const std::vector<Field> kPlainFields = {kAngle, kSpray, kBlur, kNoise, kHorzMirror, kVertMirror, kOutline,
                                         kGradientStyle, kGradientEnd, kTextureImage, kTextureStyle, kShadow,
                                         kShadowColor, kShadowAlpha, kShadowBlur, kShadowX, kShadowY};
const std::vector<Field> kLinkFields = {kAngle, kAlpha, kSpray, kBlur, kNoise, kHorzMirror, kVertMirror, kOutline,
                                        kGradientStyle, kGradientStart, kGradientEnd, kTextureImage, kTextureStyle,
                                        kShadow, kShadowColor, kShadowAlpha, kShadowBlur, kShadowX, kShadowY};

// A kBool position equals the bool value, so kBool[true] is "True" and a pick index converts
// straight to a bool.
const std::vector<std::string> kBool = {"False", "True"};
// Position 0 is "None"; positions 1 to 6 are the stored gradual.style plus one.
const std::vector<std::string> kEffectGradientPick = {"None", "LeftToRight", "RightToLeft", "TopToBottom",
                                                "BottomToTop", "CenterToLeftRight", "CenterToTopBottom"};
const std::vector<std::string> kTexturePick = {"Tile", "Stretch", "Center", "Normal"};

const std::vector<Field> &Fields(bool link) { return link ? kLinkFields : kPlainFields; }

int GroupStart(const Inspector &inspector, bool link, bool hover) {
  // Plain groups and non-hover Link groups share starts.effect; hover selects a separate start
  // only for Link groups.
  return link && hover ? inspector.starts.hoverEffect : inspector.starts.effect;
}

// The field a row of the group edits; false when the row is not the group's.
bool FieldOf(const Inspector &inspector, int row, bool link, bool hover, Field &field) {
  const int start = GroupStart(inspector, link, hover);
  const std::vector<Field> &fields = Fields(link);
  // kAbsent marks a group that was not filled for the shown object, so none of its rows can match.
  // Example: with a plain group starting at row 20, row 28 is offset 8, kGradientStyle, while row
  // 37 lies past the 17 rows and returns false.
  if (start == GroupStarts::kAbsent || row < start || row >= start + static_cast<int>(fields.size())) return false;
  field = fields[row - start];
  return true;
}

std::string Text(int value, const std::vector<std::string> &texts) {
  // An out-of-range value shows as an empty cell instead of indexing past the list.
  return value >= 0 && value < static_cast<int>(texts.size()) ? texts[value] : std::string();
}

void AddGroup(Inspector &in, const TextEffect &e, bool link) {
  InspectorHost &host = in.Host();
  const auto number = [&](const char *label, int value) { in.AddRow(label, std::to_string(value), RowEditor::Text); };
  const auto yesNo = [&](const char *label, bool value) { in.AddRow(label, kBool[value], RowEditor::YesNo); };
  for (const Field field : Fields(link)) {
    switch (field) {
      // The two variants use different labels: the plain group says "TextAngle" and
      // "GradientColor" where the Link group says "Angle" and "GradientEnd".
      case kAngle: number(link ? "Angle" : "TextAngle", e.angle); break;
      case kAlpha: number("Alpha (%)", e.alpha); break;
      case kSpray: number("Spray (%)", e.spray); break;
      case kBlur: number("Blur (%)", e.blur); break;
      // Noise is kept as a byte and shown as a percentage through AlphaToPercent.
      case kNoise: number("Noise (%)", AlphaToPercent(e.noise)); break;
      case kHorzMirror: yesNo("HorzMirror", e.horzMirror); break;
      case kVertMirror: yesNo("VertMirror", e.vertMirror); break;
      case kOutline: yesNo("Outline", e.outline); break;
      case kGradientStyle:
        // A disabled gradient shows "None" whatever style it keeps. Otherwise style 2 shows
        // kEffectGradientPick[3], "TopToBottom".
        in.AddRow("GradientStyle", e.gradual.enabled ? Text(e.gradual.style + 1, kEffectGradientPick) : "None",
                  RowEditor::Choice, kEffectGradientPick);
        break;
      case kGradientStart:
        in.AddRow("GradientStart", host.ColorDisplayName(e.gradual.startColor), RowEditor::Button);
        break;
      case kGradientEnd:
        in.AddRow(link ? "GradientEnd" : "GradientColor", host.ColorDisplayName(e.gradual.endColor), RowEditor::Button);
        break;
      case kTextureImage: in.AddRow("TextureImage", PictureText(e.texture.picture), RowEditor::Button); break;
      case kTextureStyle:
        in.AddRow("TextureStyle", Text(e.texture.mode, kTexturePick), RowEditor::Choice, kTexturePick);
        break;
      case kShadow: yesNo("Shadow", e.shadow.enabled); break;
      case kShadowColor: in.AddRow("ShadowColor", host.ColorDisplayName(e.shadow.color), RowEditor::Button); break;
      case kShadowAlpha: number("ShadowAlpha (%)", e.shadow.alpha); break;
      case kShadowBlur: number("ShadowBlur (%)", e.shadow.blur); break;
      case kShadowX: number("ShadowXOff", e.shadow.offsetX); break;
      case kShadowY: number("ShadowYOff", e.shadow.offsetY); break;
    }
  }
}

void Stored(Inspector &in, bool repaint = true) {
  in.Host().SetPageModified(true);
  // With repaint false the page is marked modified but the design surface is not redrawn.
  if (repaint) in.Host().RefreshDesignSurface();
}

}  // namespace

void AddEffectRows(Inspector &inspector, const TextEffect &effect) {
  // The plain group's end and shadow colours are mirrored into the inspector. EditEffectRows keeps
  // these copies current, and Link groups never touch them.
  inspector.effectEndColor = effect.gradual.endColor;
  inspector.effectShadowColor = effect.shadow.color;
  // The group's first row is the row count before any of its rows are added; FieldOf measures
  // every row from this start.
  inspector.starts.effect = inspector.Grid().RowCount();
  AddGroup(inspector, effect, false);
}

void AddLinkEffectRows(Inspector &inspector, const TextEffect &effect, bool hover) {
  (hover ? inspector.starts.hoverEffect : inspector.starts.effect) = inspector.Grid().RowCount();
  AddGroup(inspector, effect, true);
}

void AddFadeRows(Inspector &inspector, const FadeParams &fade) {
  // The seven fade rows are later found by their offset from this start: 0 Alpha, 1 Fade, 2 and 3
  // the steps, 4 MouseAlphaEnabled, 5 and 6 the mouse alphas.
  inspector.starts.fade = inspector.Grid().RowCount();
  inspector.AddRow("Alpha (%)", std::to_string(fade.alpha), RowEditor::Text);
  inspector.AddRow("Fade", kBool[fade.fade], RowEditor::YesNo);
  inspector.AddRow("FadeInStep (%)", std::to_string(fade.fadeInStep), RowEditor::Text);
  inspector.AddRow("FadeOutStep (%)", std::to_string(fade.fadeOutStep), RowEditor::Text);
  inspector.AddRow("MouseAlphaEnabled", kBool[fade.mouseAlphaEnabled], RowEditor::YesNo);
  inspector.AddRow("MouseOverAlpha", std::to_string(fade.mouseOverAlpha), RowEditor::Text);
  inspector.AddRow("MouseDownAlpha", std::to_string(fade.mouseDownAlpha), RowEditor::Text);
}

bool ChangeEffectRows(Inspector &inspector, TextEffect &effect, int row, bool link, bool hover) {
  Field field;
  // A false return means the row belongs to another group, so callers can chain handlers with ||.
  if (!FieldOf(inspector, row, link, hover, field)) return false;
  switch (field) {
    case kHorzMirror: case kVertMirror: case kOutline: case kShadow: {
      const int value = inspector.PickIndex(row, kBool);
      if (value < 0) return false;
      bool &target = field == kHorzMirror ? effect.horzMirror
                     : field == kVertMirror ? effect.vertMirror
                     : field == kOutline    ? effect.outline
                                            : effect.shadow.enabled;
      target = value;
      break;
    }
    case kGradientStyle: {
      // "None" switches the gradient off and keeps its style and colours for a later choice.
      const int index = inspector.PickIndex(row, kEffectGradientPick);
      if (index < 0) return false;
      effect.gradual.enabled = index > 0;
      // Example: "BottomToTop" is index 4, which stores style 3.
      if (index > 0) effect.gradual.style = static_cast<uint8_t>(index - 1);
      break;
    }
    case kTextureStyle: {
      const int index = inspector.PickIndex(row, kTexturePick);
      if (index < 0) return false;
      effect.texture.mode = static_cast<uint8_t>(index);
      break;
    }
    // Number and dialog rows are not picks; ValidateEffectRows and EditEffectRows handle them.
    default: return false;
  }
  Stored(inspector);
  return true;
}

bool ValidateEffectRows(Inspector &inspector, TextEffect &effect, int row, bool link, bool hover) {
  Field field;
  if (!FieldOf(inspector, row, link, hover, field)) return false;
  int32_t value = 0;
  switch (field) {
    case kAngle:
      // The angle is accepted within -360 to 360; a false return leaves the effect untouched.
      if (!inspector.NumberRow(row, effect.angle, value, true, 360, true, -360)) return false;
      effect.angle = value;
      break;
    case kAlpha: case kSpray: case kBlur: case kShadowAlpha: case kShadowBlur: {
      int32_t &target = field == kAlpha ? effect.alpha
                        : field == kSpray ? effect.spray
                        : field == kBlur  ? effect.blur
                        : field == kShadowAlpha ? effect.shadow.alpha
                                                : effect.shadow.blur;
      // The percentage fields are accepted within 0 to 100.
      if (!inspector.NumberRow(row, target, value, true, 100, true, 0)) return false;
      target = value;
      break;
    }
    case kNoise:
      // Shown as a percentage, kept as a byte.
      if (!inspector.NumberRow(row, AlphaToPercent(effect.noise), value, true, 100, true, 0)) return false;
      effect.noise = PercentToAlpha(value);
      // The shown number is recomputed from the stored byte, so the cell shows what the byte reads
      // back as, not the raw typed text.
      value = AlphaToPercent(effect.noise);
      break;
    case kShadowX: case kShadowY: {
      // The offsets are signed bytes: the low 8 bits of what is typed.
      int32_t &target = field == kShadowX ? effect.shadow.offsetX : effect.shadow.offsetY;
      if (!inspector.NumberRow(row, target, value, false, 0, false, 0)) return false;
      // Examples: 200 is 0xC8 and becomes -56, 256 becomes 0, and -1 stays -1.
      value = static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF));
      // Wrapping can land on the current offset even when the typed text differed. Then only the
      // cell is reset to the kept offset, and nothing is stored.
      if (value == target) {
        inspector.SetValue(row, std::to_string(target));
        return false;
      }
      target = value;
      break;
    }
    default: return false;
  }
  inspector.SetValue(row, std::to_string(value));
  Stored(inspector);
  return true;
}

bool EditEffectRows(Inspector &inspector, TextEffect &effect, int row, bool link, bool hover) {
  Field field;
  if (!FieldOf(inspector, row, link, hover, field)) return false;
  InspectorHost &host = inspector.Host();
  if (field == kGradientStart || field == kGradientEnd || field == kShadowColor) {
    Color &color = field == kGradientStart ? effect.gradual.startColor
                   : field == kGradientEnd ? effect.gradual.endColor
                                           : effect.shadow.color;
    if (!host.SelectColor(color)) return false;
    // Only the plain group's mirrored copies are updated, matching what AddEffectRows records.
    if (!link) (field == kGradientEnd ? inspector.effectEndColor : inspector.effectShadowColor) = color;
    inspector.SetValue(row, host.ColorDisplayName(color));
  } else if (field == kTextureImage) {
    if (!host.EditPicture(effect.texture.picture, false)) return false;
    // The texture's enabled flag follows whether a picture is set, so clearing the picture
    // switches the texture off.
    effect.texture.enabled = !effect.texture.picture.Empty();
    inspector.SetValue(row, PictureText(effect.texture.picture));
  } else {
    return false;
  }
  Stored(inspector);
  return true;
}

bool ChangeFadeRows(Inspector &inspector, FadeParams &fade, int row) {
  const int start = inspector.starts.fade;
  // Only offsets 1 (Fade) and 4 (MouseAlphaEnabled) are yes/no rows.
  if (start == GroupStarts::kAbsent || (row != start + 1 && row != start + 4)) return false;
  const int value = inspector.PickIndex(row, kBool);
  if (value < 0) return false;
  (row == start + 1 ? fade.fade : fade.mouseAlphaEnabled) = value;
  // Fade flags are stored without repainting the design surface.
  Stored(inspector, false);
  return true;
}

bool ValidateFadeRows(Inspector &inspector, FadeParams &fade, int row, int32_t *effectAlpha) {
  const int start = inspector.starts.fade;
  if (start == GroupStarts::kAbsent || row < start || row >= start + 7) return false;
  // The entries at offsets 1 and 4 are null because those are yes/no rows, so they return false
  // below. The order must match AddFadeRows.
  int32_t *fields[7] = {&fade.alpha, nullptr, &fade.fadeInStep, &fade.fadeOutStep, nullptr,
                        &fade.mouseOverAlpha, &fade.mouseDownAlpha};
  const int offset = row - start;
  int32_t *field = fields[offset];
  if (!field) return false;
  // FadeInStep and FadeOutStep (offsets 2 and 3) take 1 to 100; the other number rows take 0 to
  // 100.
  const int32_t min = offset == 2 || offset == 3 ? 1 : 0;
  int32_t value = 0;
  if (!inspector.NumberRow(row, *field, value, true, 100, true, min)) return false;
  *field = value;
  // When a caller passes effectAlpha, the fade alpha (offset 0) is copied into it as well.
  if (offset == 0 && effectAlpha) *effectAlpha = value;
  inspector.SetValue(row, std::to_string(value));
  Stored(inspector, offset == 0);  // only the alpha shows at once
  return true;
}

}  // namespace autorun
