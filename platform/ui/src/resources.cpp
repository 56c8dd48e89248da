/*
 * Finds resource files under "res/" in the program folder and builds Qt fonts from design-time
 * requests. LoadBitmap reads "<id>.png" from that folder, and a missing or unreadable file gives a
 * null pixmap rather than an error. MapFontFamily swaps listed sans-serif names for kSans and
 * listed Chinese names for kChinese. MakeFont uses the mapped family with kChinese as a fallback,
 * converts the height to pixels and sets weight and style.
 */
#include "platform/ui/resources.h"

#include <QImageReader>

#include <algorithm>
#include <cstdlib>

#include "platform/system.h"

namespace plat::ui {

namespace {

const QString kSans = QStringLiteral("Liberation Sans");
const QString kChinese = QStringLiteral("WenQuanYi Micro Hei");

}  // namespace

std::string ResourceFolder() {
  std::string folder = plat::ProgramFolder();
  // A slash is added only when missing; an empty folder yields the relative "res/".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "res/";
}

QPixmap LoadBitmap(int id) { return LoadBitmapFile(ResourceFolder() + std::to_string(id) + ".png"); }

QPixmap LoadBitmapFile(const std::string &path) {
  QImageReader reader(QString::fromStdString(path));
  const QImage image = reader.read();
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QString MapFontFamily(const QString &family) {
  const QString lower = family.toLower();
  if (lower == "arial" || lower == "microsoft sans serif" || lower == "ms shell dlg" || lower == "tahoma" ||
      lower == "ms sans serif")
    return kSans;
  // The Chinese names are compared exactly, the Latin ones in lower case.
  if (family == QStringLiteral("微软雅黑") || family == QStringLiteral("宋体") || lower == "microsoft yahei" ||
      lower == "simsun")
    return kChinese;
  return family;
}

// For example, height 15 gives (60 + 2) / 5 = 12 pixels, height -14 gives 14, and height 0 is
// raised to 1.
QFont MakeFont(const QString &family, int height, int weight, bool italic, bool underline) {
  QFont font;
  font.setFamilies({MapFontFamily(family), kChinese});
  // A negative height is the character height; a positive one the cell height, of which the
  // character takes about four fifths.
  font.setPixelSize(std::max(1, height < 0 ? -height : (height * 4 + 2) / 5));
  // A weight of 0 or less keeps the default weight; other values are clamped to 1..1000.
  if (weight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
  font.setItalic(italic);
  font.setUnderline(underline);
  return font;
}

QFont DefaultGuiFont() { return MakeFont(kSans, 12); }

}  // namespace plat::ui

namespace plat::ui {

void ApplyCursor(QWidget *w, const std::optional<QCursor> &cursor) {
  if (cursor)
    w->setCursor(*cursor);
  else
    w->unsetCursor();
}

}  // namespace plat::ui
