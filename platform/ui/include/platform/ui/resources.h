// Bitmaps and fonts of the user interface.
//
// Bitmap resources are PNG files named after their resource id ("<id>.png") in the "res" folder
// of the program folder; the build draws them. Picture files given by path (a BMP the user put
// in the program folder, for instance) load through the same reader.
//
// Fonts: the windows of the suite name the fonts of the system they were designed on; MapFontFamily
// turns those names into the families installed here (Liberation Sans for the sans-serif faces,
// WenQuanYi Micro Hei for Chinese faces), and every font keeps the Chinese family as a fallback
// so that Chinese texts always have glyphs.
//
// Threads: user-interface thread only (QPixmap).
#pragma once

#include <QCursor>
#include <QFont>
#include <QWidget>
#include <QPixmap>
#include <QString>

#include <optional>
#include <string>

namespace plat::ui {

// The folder the bitmap resources are read from: "<program folder>/res/".
std::string ResourceFolder();
// The bitmap with resource id; a null pixmap when it does not exist or cannot be read.
QPixmap LoadBitmap(int id);
// A picture file; a null pixmap when it does not exist or cannot be read.
QPixmap LoadBitmapFile(const std::string &path);

// The installed family for a font family the layouts name ("Arial", "Microsoft Sans Serif",
// "微软雅黑", ...). Unknown names are kept.
QString MapFontFamily(const QString &family);
// Shows cursor over w, or the inherited cursor when there is none.
void ApplyCursor(QWidget *w, const std::optional<QCursor> &cursor);

// A font described like a system font description: a negative height is the character height in
// pixels, a positive one the character cell's height; weight 0..1000 (0: normal).
QFont MakeFont(const QString &family, int height, int weight = 0, bool italic = false, bool underline = false);
// The default font of dialogs and controls (the default GUI font).
QFont DefaultGuiFont();

}  // namespace plat::ui
