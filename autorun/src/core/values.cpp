/*
 * Stream helpers shared by every control block: length-prefixed strings, fonts, pictures, fade
 * parameters and text effects, plus the mapping between graphic class names and picture data. Each
 * writer has a reader that consumes the same fields in the same order. Each one returns false at
 * once on a null stream or target, and otherwise runs its steps through Reported with an error
 * code of its own. Composite helpers such as fonts and effects call the string and picture helpers
 * as separate steps, so an earlier part may already be stored when a later part fails.
 */
#include "autorun/values.h"

#include <cerrno>
#include <cstring>
#include <strings.h>

namespace autorun {
namespace {

// The only graphic class names a stored picture may name. FindGraphicClass matches against this
// list.
const char *const kGraphicClasses[] = {"TGIFImage", "TPNGObject", "TJPEGImage", "TBitmap", "TIcon", "TMetafile"};

}  // namespace

// Matches case-insensitively and at full length, and returns the table's spelling: "tpngobject"
// gives "TPNGObject", while "TPNG" gives an empty string.
std::string FindGraphicClass(std::string_view name) {
  for (const char *cls : kGraphicClasses)
    if (name.size() == std::strlen(cls) && strncasecmp(cls, name.data(), name.size()) == 0) return cls;
  return {};
}

// Chooses the class from the leading bytes, using the usual file signatures of each format. Data
// that is too short or unknown, including an empty vector, gives an empty string.
std::string GraphicClassOfBytes(const std::vector<uint8_t> &b) {
  auto starts = [&](std::initializer_list<uint8_t> sig) {
    return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
  };
  if (starts({'G', 'I', 'F', '8'})) return "TGIFImage";
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "TPNGObject";
  if (starts({0xFF, 0xD8})) return "TJPEGImage";
  if (starts({'B', 'M'})) return "TBitmap";
  if (starts({0, 0, 1, 0})) return "TIcon";
  // an enhanced metafile's first record, or the key of a placeable metafile
  if (starts({1, 0, 0, 0}) || starts({0xD7, 0xCD, 0xC6, 0x9A})) return "TMetafile";
  return {};
}

// An empty picture gives "None", PNG gives "PNGImage", and other classes drop their first letter,
// so "TJPEGImage" gives "JPEGImage".
std::string GraphicTypeName(const Picture &picture) {
  if (picture.Empty()) return "None";
  if (picture.className == "TPNGObject") return "PNGImage";
  return picture.className.substr(1);
}

bool WriteStreamStr(Stream *stream, std::string_view text) {
  if (!stream) return false;
  return Reported(kErrWriteString, [&] {
    // A 32-bit length and then the raw bytes, with no terminator, so an empty string is four zero
    // bytes.
    stream->WriteU32(static_cast<uint32_t>(text.size()));
    stream->Write(text.data(), text.size());
    return true;
  });
}

bool ReadStreamStr(Stream *stream, std::string &text) {
  if (!stream) return false;
  return Reported(kErrReadString, [&] {
    uint32_t n = stream->ReadU32();
    stream->Need(n);  // a length beyond the data is refused before anything is allocated
    // The string is sized before the read fills it. A length of 0 leaves it empty and reads
    // nothing more.
    text.assign(n, '\0');
    if (n) stream->Read(text.data(), n);
    return true;
  });
}

bool WriteStreamFont(Stream *stream, const Font *font) {
  if (!stream || !font) return false;
  // The name goes through WriteStreamStr under its own error code, and only then come the four
  // numeric fields.
  if (!WriteStreamStr(stream, font->name)) return false;
  return Reported(kErrWriteFont, [&] {
    stream->WriteI32(font->color);
    stream->WriteI32(font->size);
    stream->WriteU8(font->charset);
    stream->WriteU8(font->style);
    return true;
  });
}

bool ReadStreamFont(Stream *stream, Font *font) {
  if (!stream || !font) return false;
  std::string name;
  if (!ReadStreamStr(stream, name)) return false;
  // The name is stored before the numbers are read, so a failure after this point leaves the new
  // name with the old numbers.
  font->name = name;
  return Reported(kErrReadFont, [&] {
    font->color = stream->ReadI32();
    font->size = stream->ReadI32();
    font->charset = stream->ReadU8();
    // Only the low four bits are kept: a stored 0x13 becomes 0x03.
    font->style = stream->ReadU8() & 0x0F;
    return true;
  });
}

bool WriteStreamPicture(Stream *stream, const Picture *picture) {
  if (!stream || !picture) return false;
  // An empty picture writes only an empty class name with no length; ReadStreamPicture stops after
  // that name.
  if (picture->Empty()) return WriteStreamStr(stream, "");
  if (!WriteStreamStr(stream, picture->className)) return false;
  return Reported(kErrWritePicture, [&] {
    stream->WriteU32(static_cast<uint32_t>(picture->bytes.size()));
    stream->WriteBytes(picture->bytes);
    return true;
  });
}

bool ReadStreamPicture(Stream *stream, Picture *picture) {
  if (!stream || !picture) return false;
  // The picture is cleared first. The class name and bytes are assigned only after both checks
  // pass, so every failure leaves it empty.
  picture->Clear();
  std::string name;
  if (!ReadStreamStr(stream, name)) return false;
  if (name.empty()) return true;
  return Reported(kErrReadPicture, [&] {
    uint32_t n = stream->ReadU32();
    std::vector<uint8_t> bytes = stream->ReadBytes(n);
    std::string cls = FindGraphicClass(name);
    // A name outside kGraphicClasses, such as "TFoo", throws here, after its bytes were read and
    // before anything is stored.
    if (cls.empty()) throw StreamError(EINVAL, "unknown graphic class " + name);
    // The graphic loads itself from the bytes; a file image of another kind fails that load.
    if (GraphicClassOfBytes(bytes) != cls) throw StreamError(EINVAL, "graphic cannot load itself");
    picture->className = cls;
    picture->bytes = std::move(bytes);
    return true;
  });
}

// The newer layout: -1 as a marker, then mouseDownAlpha and fadeOutStep. ReadStreamFade uses the
// marker to tell the two layouts apart.
bool WriteStreamFade(Stream *stream, const FadeParams *p) {
  if (!stream || !p) return false;
  return Reported(kErrWriteFade, [&] {
    stream->WriteI32(p->alpha);
    stream->WriteBool(p->mouseAlphaEnabled);
    stream->WriteI32(p->mouseOverAlpha);
    stream->WriteBool(p->fade);
    stream->WriteI32(p->fadeInStep);
    stream->WriteI32(-1);  // marks the layout with MouseDownAlpha
    stream->WriteI32(p->mouseDownAlpha);
    stream->WriteI32(p->fadeOutStep);
    return true;
  });
}

bool ReadStreamFade(Stream *stream, FadeParams *p) {
  if (!stream || !p) return false;
  return Reported(kErrReadFade, [&] {
    p->alpha = stream->ReadI32();
    p->mouseAlphaEnabled = stream->ReadBool();
    p->mouseOverAlpha = stream->ReadI32();
    p->fade = stream->ReadBool();
    p->fadeInStep = stream->ReadI32();
    // This value is either the -1 marker or the older layout's fadeOutStep. For example, a stored
    // 5 gives fadeOutStep 5 and mouseDownAlpha 50, and only seven values are consumed.
    int32_t v = stream->ReadI32();
    if (v < 0) {
      p->mouseDownAlpha = stream->ReadI32();
      p->fadeOutStep = stream->ReadI32();
    } else {  // the older layout: v is FadeOutStep
      p->fadeOutStep = v;
      p->mouseDownAlpha = 50;
    }
    return true;
  });
}

bool WriteStreamEffect(Stream *stream, const TextEffect *e) {
  if (!stream || !e) return false;
  // The scalar fields go under kErrWriteEffect. The texture picture follows as a separate step and
  // is written only if those succeeded.
  bool ok = Reported(kErrWriteEffect, [&] {
    stream->WriteI32(e->alpha);
    stream->WriteI32(e->angle);
    stream->WriteI32(e->blur);
    stream->WriteBool(e->horzMirror);
    stream->WriteI32(e->noise);
    stream->WriteBool(e->outline);
    stream->WriteI32(e->spray);
    stream->WriteBool(e->vertMirror);
    stream->WriteBool(e->gradual.enabled);
    stream->WriteI32(e->gradual.endColor);
    stream->WriteI32(e->gradual.startColor);
    stream->WriteU8(e->gradual.style);
    stream->WriteI32(e->shadow.alpha);
    stream->WriteI32(e->shadow.blur);
    stream->WriteI32(e->shadow.color);
    stream->WriteBool(e->shadow.enabled);
    stream->WriteI32(e->shadow.offsetX);
    stream->WriteI32(e->shadow.offsetY);
    stream->WriteBool(e->texture.enabled);
    stream->WriteU8(e->texture.mode);
    return true;
  });
  return ok && WriteStreamPicture(stream, &e->texture.picture);
}

bool ReadStreamEffect(Stream *stream, TextEffect *e) {
  if (!stream || !e) return false;
  // Reads in exactly the order WriteStreamEffect writes, with the texture picture last.
  bool ok = Reported(kErrReadEffect, [&] {
    e->alpha = stream->ReadI32();
    e->angle = stream->ReadI32();
    e->blur = stream->ReadI32();
    e->horzMirror = stream->ReadBool();
    e->noise = stream->ReadI32();
    e->outline = stream->ReadBool();
    e->spray = stream->ReadI32();
    e->vertMirror = stream->ReadBool();
    e->gradual.enabled = stream->ReadBool();
    e->gradual.endColor = stream->ReadI32();
    e->gradual.startColor = stream->ReadI32();
    e->gradual.style = stream->ReadU8();
    e->shadow.alpha = stream->ReadI32();
    e->shadow.blur = stream->ReadI32();
    e->shadow.color = stream->ReadI32();
    e->shadow.enabled = stream->ReadBool();
    e->shadow.offsetX = stream->ReadI32();
    e->shadow.offsetY = stream->ReadI32();
    e->texture.enabled = stream->ReadBool();
    e->texture.mode = stream->ReadU8();
    return true;
  });
  return ok && ReadStreamPicture(stream, &e->texture.picture);
}

}  // namespace autorun
