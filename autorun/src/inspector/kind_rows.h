// What the kinds' row handlers share: the row vocabulary of yes/no rows, the name, font, colour
// and picture rows, a pick row's stored code and a number row's limited value. Internal to the
// inspector's kind rows.
#pragma once

#include <string>
#include <vector>

#include "autorun/inspector/inspector.h"
#include "autorun/inspector/value_list_editor.h"

namespace autorun::kindrows {

inline const std::vector<std::string> kBool = {"False", "True"};
inline std::string Text(int value, const std::vector<std::string> &texts) {
  return value >= 0 && value < static_cast<int>(texts.size()) ? texts[value] : std::string();
}

template <typename Control>
Control *As(AuObject &object) {
  return dynamic_cast<Control *>(object.control.get());
}

inline void Stored(Inspector &in, bool repaint = true) {
  in.Host().SetPageModified(true);
  if (repaint) in.Host().RefreshDesignSurface();
}

// A pick row's stored code: the index of the row's text, written to target when it names one.
template <typename T>
inline bool PickInto(Inspector &in, int row, const std::vector<std::string> &texts, T &target) {
  const int index = in.PickIndex(row, texts);
  if (index < 0) return false;
  target = static_cast<T>(index);
  return true;
}

inline void AddName(Inspector &in, AuObject &object) { in.AddRow("Name", object.name, RowEditor::Text); }
inline void AddFont(Inspector &in, const Font &font) {
  in.AddRow("Font", font.name, RowEditor::Button);
  in.AddRow("FontColor", in.Host().ColorDisplayName(font.color), RowEditor::Button);
}
inline void AddColor(Inspector &in, const char *label, Color color) {
  in.AddRow(label, in.Host().ColorDisplayName(color), RowEditor::Button);
}

// Row 1 of every kind: the name, also the tree node's text.
inline bool ChangeName(Inspector &in, AuObject &object, int row) {
  if (row != 1) return false;
  object.name = in.Value(row);
  in.Host().SetObjectNodeText(object, object.name);
  in.Host().SetPageModified(true);
  return true;
}

// A caption row stored on every keystroke.
inline bool ChangeText(Inspector &in, int row, int at, std::string &target) {
  if (row != at) return false;
  target = in.Value(row);
  Stored(in);
  return true;
}

inline bool EditFont(Inspector &in, int row, int at, Font &font) {
  if (row == at) {
    if (!in.Host().PickFont(font)) return false;
    in.SetValue(row, font.name);
    in.SetValue(row + 1, in.Host().ColorDisplayName(font.color));
  } else if (row == at + 1) {
    if (!in.Host().SelectColor(font.color)) return false;
    in.SetValue(row, in.Host().ColorDisplayName(font.color));
  } else {
    return false;
  }
  Stored(in);
  return true;
}

inline bool EditColor(Inspector &in, int row, int at, Color &color) {
  if (row != at || !in.Host().SelectColor(color)) return false;
  in.SetValue(row, in.Host().ColorDisplayName(color));
  Stored(in);
  return true;
}

inline bool EditPictureRow(Inspector &in, int row, int at, Picture &picture, bool iconsOnly) {
  if (row != at || !in.Host().EditPicture(picture, iconsOnly)) return false;
  in.SetValue(row, PictureText(picture));
  Stored(in);
  return true;
}

// A number row of a kind: the limited value stored and shown.
inline bool NumberInto(Inspector &in, int row, int at, int32_t &field, bool useMin, int32_t min) {
  int32_t value = 0;
  if (row != at || !in.NumberRow(row, field, value, false, 0, useMin, min)) return false;
  field = value;
  in.SetValue(row, std::to_string(value));
  Stored(in);
  return true;
}

// A number row with both limits chosen.
inline bool NumberLimited(Inspector &in, int row, int at, int32_t &field, bool useMax, int32_t max, bool useMin,
                          int32_t min) {
  int32_t value = 0;
  if (row != at || !in.NumberRow(row, field, value, useMax, max, useMin, min)) return false;
  field = value;
  in.SetValue(row, std::to_string(value));
  Stored(in);
  return true;
}

// "[Text]" for a text with content, else "[None]".
inline std::string TextMarker(const std::string &text) { return text.empty() ? "[None]" : "[Text]"; }

// A text row opening the text editor on target.
inline bool EditTextRow(Inspector &in, int row, int at, std::string &target) {
  if (row != at || !in.Host().EditText(target)) return false;
  in.SetValue(row, TextMarker(target));
  Stored(in);
  return true;
}

// A yes/no row stored with or without a repaint.
inline bool YesNo(Inspector &in, int row, int at, bool &field, bool repaint = true) {
  if (row != at || !PickInto(in, row, kBool, field)) return false;
  Stored(in, repaint);
  return true;
}

// A pick row of a kind stored with or without a repaint.
template <typename T>
inline bool Pick(Inspector &in, int row, int at, const std::vector<std::string> &texts, T &field,
                 bool repaint = true) {
  if (row != at || !PickInto(in, row, texts, field)) return false;
  Stored(in, repaint);
  return true;
}

// A "Border" yes/no row over a 0/1 border style.
inline bool Border(Inspector &in, int row, int at, uint8_t &style) {
  bool border = style == 1;
  if (row != at || !PickInto(in, row, kBool, border)) return false;
  style = border ? 1 : 0;
  Stored(in);
  return true;
}

}  // namespace autorun::kindrows
