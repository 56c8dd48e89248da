/*
 * Serialises a panel's background settings as a versioned record, and a panel control's own block
 * on top of that record. WritePanelBack and ReadPanelBack lay out the same fields in the same
 * order: a zero version, the back picture, the caption, then the byte and 32-bit fields.
 * PanelControl's WriteBlock and ReadBlock add colour, border style and font after that record, so
 * each writer and its reader must change together.
 */
#include "autorun/panel_control.h"

#include "autorun/globals.h"
#include "autorun/messages.h"

namespace autorun {

bool WritePanelBack(Stream *stream, const PanelBack &b) {
  if (!stream) return false;
  bool ok = Reported(kErrWritePanelBack, [&] {
    stream->WriteI32(0);
    return true;
  });
  if (!ok || !WriteStreamPicture(stream, &b.backImage) || !WriteStreamStr(stream, b.caption)) return false;
  return Reported(kErrWritePanelBack, [&] {
    stream->WriteU8(b.alignment);
    stream->WriteU8(b.layout);
    stream->WriteU8(b.backImageStyle);
    stream->WriteU8(b.gradientStyle);
    stream->WriteI32(b.gradientColor);
    stream->WriteU8(b.border);
    stream->WriteU8(b.borderStyle);
    stream->WriteI32(b.borderColor);
    stream->WriteI32(b.shadowColor);
    return true;
  });
}

bool ReadPanelBack(Stream *stream, PanelBack &b) {
  if (!stream) return false;
  bool versionOk = true;
  bool ok = Reported(kErrReadPanelBack, [&] {
    versionOk = stream->ReadI32() == 0;
    return true;
  });
  // A failed read returns before the version test. A wrong version shows the data error instead of
  // the read error.
  if (!ok) return false;
  if (!versionOk) {
    ShowDataError();
    return false;
  }
  if (!ReadStreamPicture(stream, &b.backImage) || !ReadStreamStr(stream, b.caption)) return false;
  return Reported(kErrReadPanelBack, [&] {
    b.alignment = stream->ReadU8();
    b.layout = stream->ReadU8();
    b.backImageStyle = stream->ReadU8();
    b.gradientStyle = stream->ReadU8();
    b.gradientColor = stream->ReadI32();
    b.border = stream->ReadU8();
    b.borderStyle = stream->ReadU8();
    b.borderColor = stream->ReadI32();
    b.shadowColor = stream->ReadI32();
    return true;
  });
}

// A new panel is 193 by 193 and starts with the program-wide default font.
PanelControl::PanelControl() : ObjectControl(kPanel) {
  width = height = 193;
  font = Globals().defaultFont;
}

bool PanelControl::WriteBlock(Stream &stream) {
  if (!WritePanelBack(&stream, back)) return false;
  stream.WriteI32(color);
  stream.WriteU8(borderStyle);
  return WriteStreamFont(&stream, &font);
}

// The second argument is not used.
bool PanelControl::ReadBlock(Stream &stream, int32_t) {
  if (!ReadPanelBack(&stream, back)) return false;
  color = stream.ReadI32();
  borderStyle = stream.ReadU8();
  return ReadStreamFont(&stream, &font);
}

}  // namespace autorun
