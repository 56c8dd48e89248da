/*
 * Constructors, stream blocks and factory for the text controls: label, text, link, scrolling
 * text, simple text, text box and rich text. Each WriteBlock writes its fields in a fixed order,
 * and the matching ReadBlock must read them back in exactly that order. Both use the string, font,
 * picture, effect and fade helpers from values.cpp, and a block stops as soon as one of those
 * helpers fails. SimpleTextAnimation is a small waiting/running/scrolled-out state machine that
 * SimpleTextControl restarts after each load. MakeTextControl maps a kind byte to a new control of
 * these types.
 */
#include "autorun/text_controls.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>

#include "autorun/globals.h"

namespace autorun {
namespace {

// Used by the label, text and link constructors, in their init lists. A bold request sets style to
// Font::Bold and anything else sets 0. The colour keeps the Font default, and StartEffect later
// reads it.
Font ArialFont(bool bold) {
  Font font;
  font.name = "Arial";
  font.size = 10;
  font.style = bold ? Font::Bold : 0;
  return font;
}

// The effect every effect text starts with: shadow and texture on, the gradient from the font
// colour to white.
void StartEffect(TextEffect &effect, const Font &font) {
  effect.shadow.enabled = true;
  effect.texture.enabled = true;
  // The start colour is copied from font.color at this moment, so a later change to the font does
  // not carry into the gradient.
  effect.gradual.startColor = font.color;
  effect.gradual.endColor = kClWhite;
}

// The picture, then the background mode: the stored pair of each look.
bool WriteBackGround(Stream &stream, const Picture &picture, uint8_t mode) {
  // If the picture fails, the mode byte is not written, and callers end their block with false.
  if (!WriteStreamPicture(&stream, &picture)) return false;
  stream.WriteU8(mode);
  return true;
}
// Mirrors WriteBackGround: the mode is read only after the picture has loaded.
bool ReadBackGround(Stream &stream, Picture &picture, uint8_t &mode) {
  if (!ReadStreamPicture(&stream, &picture)) return false;
  mode = stream.ReadU8();
  return true;
}

// The settings both text boxes end their blocks with.
void WriteBoxTail(Stream &stream, const TextBoxLook &look) {
  // ReadBoxTail reads these four in this same order, so both must change together.
  stream.WriteU8(look.scrollBars);
  stream.WriteI32(look.color);
  stream.WriteU8(look.borderStyle);
  stream.WriteBool(look.tabStop);
}
void ReadBoxTail(Stream &stream, TextBoxLook &look) {
  look.scrollBars = stream.ReadU8();
  look.color = stream.ReadI32();
  look.borderStyle = stream.ReadU8();
  look.tabStop = stream.ReadBool();
}

}  // namespace

// font is set in the init list, before the body runs, so StartEffect below sees the Arial colour.
LabelControl::LabelControl() : ObjectControl(kLabel), font(ArialFont(true)) {
  width = 97;
  height = 17;
  effect.layout = 1;
  effect.transparent = true;
  StartEffect(effect.fontEffect, font);
}

// Layout: alignment, autoSize, layout, transparent, border, then caption, font, font effect and
// fade. The && chain stops writing at the first helper that fails.
bool LabelControl::WriteBlock(Stream &stream) {
  stream.WriteU8(effect.alignment);
  stream.WriteBool(autoSize);
  stream.WriteU8(effect.layout);
  stream.WriteBool(effect.transparent);
  stream.WriteI32(border);
  return WriteStreamStr(&stream, caption) && WriteStreamFont(&stream, &font) &&
         WriteStreamEffect(&stream, &effect.fontEffect) && WriteStreamFade(&stream, &fade);
}

// The block version is not used. Fields come back in the order WriteBlock wrote them.
bool LabelControl::ReadBlock(Stream &stream, int32_t) {
  effect.alignment = stream.ReadU8();
  autoSize = stream.ReadBool();
  effect.layout = stream.ReadU8();
  effect.transparent = stream.ReadBool();
  border = stream.ReadI32();
  if (!ReadStreamStr(&stream, caption) || !ReadStreamFont(&stream, &font) ||
      !ReadStreamEffect(&stream, &effect.fontEffect) || !ReadStreamFade(&stream, &fade)) {
    return false;
  }
  // A loaded label shows its stored alpha at once; the view rests its fade there.
  effect.fontEffect.alpha = fade.alpha;
  return true;
}

// Uses the same Arial setup as the label but not bold, with a 193 by 193 size and "New Text" as
// its first lines.
TextControl::TextControl() : ObjectControl(kText), font(ArialFont(false)) {
  width = height = 193;
  text.lines = "New Text";
  text.wordWrap = true;
  text.transparent = true;
  StartEffect(text.fontEffect, font);
}

// Unlike the label, the text goes first, ahead of the fixed fields.
bool TextControl::WriteBlock(Stream &stream) {
  if (!WriteStreamStr(&stream, text.lines)) return false;
  stream.WriteU8(text.alignment);
  stream.WriteBool(autoSize);
  stream.WriteU8(0);  // reserved
  stream.WriteBool(text.transparent);
  stream.WriteI32(color);
  if (!WriteStreamFont(&stream, &font)) return false;
  // Stored as 32 bits here, while ScrollTextControl stores its row pitch as 16 bits.
  stream.WriteI32(text.rowPitch);
  stream.WriteI32(border);
  return WriteStreamEffect(&stream, &text.fontEffect) && WriteStreamFade(&stream, &fade);
}

bool TextControl::ReadBlock(Stream &stream, int32_t) {
  if (!ReadStreamStr(&stream, text.lines)) return false;
  text.alignment = stream.ReadU8();
  autoSize = stream.ReadBool();
  stream.ReadU8();  // reserved: ignored whatever it holds
  text.transparent = stream.ReadBool();
  color = stream.ReadI32();
  if (!ReadStreamFont(&stream, &font)) return false;
  // The read narrows to int16_t, keeping only the low 16 bits as a signed value: a stored 40000
  // comes back as -25536.
  text.rowPitch = static_cast<int16_t>(stream.ReadI32());
  border = stream.ReadI32();
  if (!ReadStreamEffect(&stream, &text.fontEffect) || !ReadStreamFade(&stream, &fade)) return false;
  // Same rule as the label: the effect's alpha starts at the stored fade alpha.
  text.fontEffect.alpha = fade.alpha;
  return true;
}

// The normal effect gets the full StartEffect setup. The hot-link effect only turns on shadow and
// texture, so its gradient colours stay at their defaults.
LinkControl::LinkControl() : ObjectControl(kLink), font(ArialFont(true)) {
  width = 97;
  height = 17;
  StartEffect(effect.fontEffect, font);
  effect.alignment = 2;
  effect.layout = 1;
  hotLink.fontEffect.shadow.enabled = true;
  hotLink.fontEffect.texture.enabled = true;
}

// Layout: autoSize, border, the normal look (alignment, back colour, background pair, layout,
// quality, transparent, effect), then the hot look. The url, hot effect, caption and font come
// last.
bool LinkControl::WriteBlock(Stream &stream) {
  stream.WriteBool(autoSize);
  stream.WriteI32(border);
  stream.WriteU8(effect.alignment);
  stream.WriteI32(effect.backColor);
  if (!WriteBackGround(stream, effect.backGround, effect.backGroundMode)) return false;
  stream.WriteU8(effect.layout);
  stream.WriteU8(effect.quality);
  stream.WriteBool(effect.transparent);
  if (!WriteStreamEffect(&stream, &effect.fontEffect)) return false;
  stream.WriteI32(hotLink.backColor);
  if (!WriteBackGround(stream, hotLink.backGround, hotLink.backGroundMode)) return false;
  stream.WriteI32(hotLink.color);
  stream.WriteBool(hotLink.fade);
  stream.WriteI32(hotLink.fadeDelay);
  stream.WriteBool(hotLink.transparent);
  stream.WriteBool(hotLink.underLine);
  return WriteStreamStr(&stream, hotLink.url) && WriteStreamEffect(&stream, &hotLink.fontEffect) &&
         WriteStreamStr(&stream, caption) && WriteStreamFont(&stream, &font);
}

bool LinkControl::ReadBlock(Stream &stream, int32_t) {
  autoSize = stream.ReadBool();
  border = stream.ReadI32();
  effect.alignment = stream.ReadU8();
  effect.backColor = stream.ReadI32();
  // A failed background read returns before any hot-link field is touched.
  if (!ReadBackGround(stream, effect.backGround, effect.backGroundMode)) return false;
  effect.layout = stream.ReadU8();
  effect.quality = stream.ReadU8();
  effect.transparent = stream.ReadBool();
  if (!ReadStreamEffect(&stream, &effect.fontEffect)) return false;
  hotLink.backColor = stream.ReadI32();
  if (!ReadBackGround(stream, hotLink.backGround, hotLink.backGroundMode)) return false;
  hotLink.color = stream.ReadI32();
  hotLink.fade = stream.ReadBool();
  hotLink.fadeDelay = stream.ReadI32();
  hotLink.transparent = stream.ReadBool();
  hotLink.underLine = stream.ReadBool();
  return ReadStreamStr(&stream, hotLink.url) && ReadStreamEffect(&stream, &hotLink.fontEffect) &&
         ReadStreamStr(&stream, caption) && ReadStreamFont(&stream, &font);
}

// Only the font name is set, so size and style keep the Font defaults. The gradient gets a start
// colour but not the white end colour that StartEffect would give.
ScrollTextControl::ScrollTextControl() : ObjectControl(kScrollText) {
  width = height = 193;
  font.name = "Arial";
  text.alignment = 2;
  text.backColor = kClWhite;
  text.rowPitch = 20;
  text.wordWrap = true;
  text.fontEffect.shadow.enabled = true;
  text.fontEffect.texture.enabled = true;
  text.fontEffect.gradual.startColor = font.color;
  // Scrolling is active only outside design mode.
  active = !Globals().DesignMode();
}

bool ScrollTextControl::WriteBlock(Stream &stream) {
  // Stored for the file's sake only; ReadBlock skips this byte and recomputes active.
  stream.WriteBool(active);
  stream.WriteU8(text.alignment);
  stream.WriteI32(text.backColor);
  if (!WriteBackGround(stream, text.backGround, text.backGroundMode)) return false;
  stream.WriteBool(fade);
  stream.WriteI32(fadeHeight);
  if (!WriteStreamFont(&stream, &font) || !WriteStreamEffect(&stream, &text.fontEffect)) return false;
  stream.WriteI32(headSpace);
  stream.WriteU8(text.labelEffect);
  if (!WriteStreamStr(&stream, text.lines)) return false;
  stream.WriteU8(text.quality);
  // Written as 16 bits, to match the ReadI16 in ReadBlock.
  stream.WriteI16(text.rowPitch);
  stream.WriteU32(text.wordWrap ? 1 : 0);  // the value in the first byte; readers ignore the rest
  stream.WriteI32(repeatCount);
  stream.WriteI32(repeatDelay);
  stream.WriteI32(scrollDelay);
  stream.WriteI32(scrollStep);
  return true;
}

bool ScrollTextControl::ReadBlock(Stream &stream, int32_t) {
  stream.ReadU8();  // the state it was written in; the mode decides below
  text.alignment = stream.ReadU8();
  text.backColor = stream.ReadI32();
  if (!ReadBackGround(stream, text.backGround, text.backGroundMode)) return false;
  fade = stream.ReadBool();
  fadeHeight = stream.ReadI32();
  // minHeight follows the stored fade height on every load.
  minHeight = fadeHeight;
  if (!ReadStreamFont(&stream, &font) || !ReadStreamEffect(&stream, &text.fontEffect)) return false;
  headSpace = stream.ReadI32();
  text.labelEffect = stream.ReadU8();
  if (!ReadStreamStr(&stream, text.lines)) return false;
  text.quality = stream.ReadU8();
  text.rowPitch = stream.ReadI16();
  // Four bytes are consumed, and only the first decides: 01 00 00 00 gives true, 00 00 00 00 gives
  // false.
  const std::vector<uint8_t> wrap = stream.ReadBytes(4);
  text.wordWrap = wrap[0] != 0;
  repeatCount = stream.ReadI32();
  repeatDelay = stream.ReadI32();
  scrollDelay = stream.ReadI32();
  scrollStep = stream.ReadI32();
  active = !Globals().DesignMode();
  return true;
}

// Back to waiting with no progress and no runs counted. The first wait uses delay, not interval.
void SimpleTextAnimation::Restart() {
  phase_ = kWaiting;
  progress_ = 0;
  runs_ = 0;
  interval_ = s_->delay;
}

// Returns false only in the waiting phase once the repeat count is used up. A repeatCount of 0 or
// below repeats without end.
bool SimpleTextAnimation::Tick() {
  switch (phase_) {
    case kWaiting:
      // The count stops one past the last run, so a text left standing never overflows it.
      if (s_->repeatCount > 0 && (runs_ > s_->repeatCount || ++runs_ > s_->repeatCount)) return false;
      progress_ = 0;
      phase_ = kRunning;
      // A run steps at interval, while the waits between runs use delay.
      interval_ = s_->interval;
      break;
    case kScrolledOut:
      // Progress goes back to 0 only when another run will follow. After the last run it keeps the
      // position the text scrolled out at.
      if (s_->repeatCount <= 0 || runs_ < s_->repeatCount) progress_ = 0;
      phase_ = kWaiting;
      break;
    default:
      // The sum is done in 64 bits and clamped, so INT32_MAX plus a step of 5 stays at INT32_MAX,
      // and a negative step moves back.
      progress_ = static_cast<int32_t>(std::clamp<int64_t>(int64_t(progress_) + s_->step, INT32_MIN, INT32_MAX));
      break;
  }
  return true;
}

// Goes back to waiting with the delay interval, keeping progress_ and runs_ as they are.
void SimpleTextAnimation::InputComplete() {
  phase_ = kWaiting;
  interval_ = s_->delay;
}

void SimpleTextAnimation::ScrolledOut() {
  // With fromBottom, the kScrolledOut phase is skipped, so progress stays where it was until the
  // next run starts and sets it to 0.
  phase_ = s_->fromBottom ? kWaiting : kScrolledOut;
  interval_ = s_->delay;
}

// The font is copied from Globals().defaultFont when the control is built, so later changes to the
// default do not reach it.
SimpleTextControl::SimpleTextControl() : ObjectControl(kSimpleText), font(Globals().defaultFont) {
  width = height = 193;
}

// The animation fields come first. ReadBlock reads them only for a version 1 block.
bool SimpleTextControl::WriteBlock(Stream &stream) {
  stream.WriteBool(animated);
  stream.WriteI32(anim.style);
  stream.WriteI32(anim.step);
  stream.WriteI32(anim.interval);
  stream.WriteI32(anim.delay);
  stream.WriteBool(anim.fromBottom);
  stream.WriteI32(anim.repeatCount);
  if (!WriteStreamStr(&stream, caption) || !WriteStreamFont(&stream, &font)) return false;
  stream.WriteU8(alignment);
  stream.WriteU8(layout);
  stream.WriteI32(color);
  stream.WriteBool(transparent);
  return true;
}

bool SimpleTextControl::ReadBlock(Stream &stream, int32_t version) {
  // Any other version starts at the caption, and the anim fields keep their earlier values.
  if (version == 1) {
    animated = stream.ReadBool();
    anim.style = stream.ReadI32();
    anim.step = stream.ReadI32();
    anim.interval = stream.ReadI32();
    anim.delay = stream.ReadI32();
    anim.fromBottom = stream.ReadBool();
    anim.repeatCount = stream.ReadI32();
  }
  if (!ReadStreamStr(&stream, caption) || !ReadStreamFont(&stream, &font)) return false;
  alignment = stream.ReadU8();
  layout = stream.ReadU8();
  color = stream.ReadI32();
  transparent = stream.ReadBool();
  // run starts over after every load, so a reloaded control begins with its delay again.
  run.Restart();
  return true;
}

TextBoxControl::TextBoxControl() : ObjectControl(kTextBox) {
  width = height = 193;
  look.font = Globals().defaultFont;
}

bool TextBoxControl::WriteBlock(Stream &stream) {
  // Layout: text, font, alignment, wordWrap, then the shared box tail.
  if (!WriteStreamStr(&stream, text) || !WriteStreamFont(&stream, &look.font)) return false;
  stream.WriteU8(look.alignment);
  stream.WriteBool(look.wordWrap);
  WriteBoxTail(stream, look);
  return true;
}

bool TextBoxControl::ReadBlock(Stream &stream, int32_t) {
  if (!ReadStreamStr(&stream, text) || !ReadStreamFont(&stream, &look.font)) return false;
  look.alignment = stream.ReadU8();
  look.wordWrap = stream.ReadBool();
  ReadBoxTail(stream, look);
  return true;
}

RichTextControl::RichTextControl() : ObjectControl(kRichText) {
  width = height = 193;
  look.font = Globals().defaultFont;
}

bool RichTextControl::WriteBlock(Stream &stream) {
  // The document is stored as a 32-bit length followed by its raw bytes, the same layout
  // WriteStreamStr uses, but written directly.
  stream.WriteU32(static_cast<uint32_t>(document.size()));
  stream.Write(document.data(), document.size());
  if (!WriteStreamFont(&stream, &look.font)) return false;
  stream.WriteU8(look.alignment);
  stream.WriteBool(look.wordWrap);
  // plainText sits between wordWrap and the shared tail, which the plain text box does not have.
  stream.WriteBool(plainText);
  WriteBoxTail(stream, look);
  return true;
}

bool RichTextControl::ReadBlock(Stream &stream, int32_t) {
  const uint32_t n = stream.ReadU32();
  const std::vector<uint8_t> bytes = stream.ReadBytes(n);  // checked against what remains first
  document.assign(bytes.begin(), bytes.end());
  if (!ReadStreamFont(&stream, &look.font)) return false;
  look.alignment = stream.ReadU8();
  look.wordWrap = stream.ReadBool();
  plainText = stream.ReadBool();
  ReadBoxTail(stream, look);
  return true;
}

bool LoadProjectRichText(RichTextControl &rich, const std::string &relative) {
  // The document is cleared first, so every false return leaves it empty.
  rich.document.clear();
  if (Globals().DesignMode()) return false;
  // Nothing is read when ProjectPath gives an empty path or the file is missing.
  const std::string path = ProjectPath(relative);
  if (path.empty() || !FileExists(path)) return false;
  std::ifstream in(path, std::ios::binary);
  rich.document.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The whole file is read in binary. The result is false when the stream reports a failure, such
  // as a file that did not open.
  return in.good() || in.eof();
}

std::unique_ptr<ObjectControl> MakeTextControl(uint8_t kind) {
  switch (kind) {
    case kSimpleText: return std::make_unique<SimpleTextControl>();
    case kScrollText: return std::make_unique<ScrollTextControl>();
    case kLink: return std::make_unique<LinkControl>();
    case kLabel: return std::make_unique<LabelControl>();
    case kText: return std::make_unique<TextControl>();
    case kTextBox: return std::make_unique<TextBoxControl>();
    case kRichText: return std::make_unique<RichTextControl>();
    // Kinds not listed here give nullptr, so callers can try another factory such as
    // MakeWebControl.
    default: return nullptr;
  }
}

}  // namespace autorun
