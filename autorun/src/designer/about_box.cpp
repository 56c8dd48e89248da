// The designer's splash, "What's New?" window and About box.
#include "autorun/designer/about_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include <fstream>
#include <iterator>

#include "autorun/designer/main_window.h"
#include "autorun/exe_resources.h"
#include "autorun/globals.h"
#include "autorun/startup.h"
#include "autorun/text_controls.h"
#include "autorun/ui/object_views.h"
#include "autorun/version_info.h"
#include "platform/clock.h"

namespace autorun {
namespace {

// Product and maker names drawn on the splash and in the About box; kProductName also becomes the
// About window's title.
constexpr const char *kProductName = "Cantiva Studio";
constexpr const char *kMakerName = "Cantiva Software";
// Passed as the last colour to FillGradientRect for the splash background and both About bands,
// always with 0xFFFFFF as the other colour.
constexpr Color kLightBlue = 0xFFC0A0;  // RGB(160, 192, 255) as a stored colour (BGR)

// The one splash window, or null when none is up. ShowProSplash creates it only while this is
// null, HideProSplash clears it before fading and deleting the widget, and SplashWindow reports
// it.
QWidget *gSplash = nullptr;

// The program's own folder (AppDir).
std::string ProgramFolder() {
  // Trailing slashes are stripped, but a lone root slash is kept: "/opt/app//" becomes "/opt/app"
  // and "/" stays "/". An empty appDir stays empty, which ShowWhatsNew treats as having no folder.
  std::string folder = Globals().appDir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// A text drawn with an outline and a shadow, filled with a vertical gradient.
QPixmap EffectText(const QString &text, const QFont &font, QColor top, QColor bottom, int shadow, QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const QFontMetrics metrics(font);
  // The baseline centres the glyphs vertically, then moves up by half the shadow offset so text
  // plus shadow sit centred. Example: height 60 and shadow 4 give a baseline of (60 + ascent -
  // descent) / 2 - 2, with a 4-pixel left margin.
  path.addText(4, (size.height() + metrics.ascent() - metrics.descent()) / 2 - shadow / 2, font, text);
  // The shadow is filled first, offset right and down by the shadow size in translucent black, so
  // the gradient fill drawn next covers all but its offset edge.
  painter.fillPath(path.translated(shadow, shadow), QColor(0, 0, 0, 110));
  // The gradient runs over the whole pixmap height, not just the glyphs, so the text shows only
  // the middle part of the colour range.
  QLinearGradient gradient(0, 0, 0, size.height());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  painter.fillPath(path, gradient);
  // The 1-pixel dark outline is stroked last, over the fill.
  painter.setPen(QPen(QColor(0, 0, 64), 1));
  painter.drawPath(path);
  return pixmap;
}

class SplashWidget : public QWidget {
 public:
  // A parentless, frameless splash-screen window, so HideProSplash has to delete it itself.
  SplashWidget() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::SplashScreen) {
    setFixedSize(497, 115);
    // The gradient background is rendered once here, and paintEvent only copies it.
    background_ = QImage(size(), QImage::Format_RGB32);
    FillGradientRect(background_, 5, 0xFFFFFF, rect(), kLightBlue);
    QFont title("Impact");
    title.setPixelSize(37);
    name_ = EffectText(kProductName, title, QColor(80, 120, 255), QColor(0, 0, 128), 4, QSize(400, 60));
    QFont maker("Arial");
    maker.setPixelSize(13);
    maker.setBold(true);
    maker_ = maker;
    // Centred on the primary screen's available area. Without a primary screen the window keeps
    // its default position.
    if (QScreen *screen = QApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.drawImage(rect(), background_);
    // The icon is loaded from the running executable again on every paint.
    painter.drawPixmap(32, 40, ApplicationIcon().scaled(32, 32));
    painter.drawPixmap(80, 24, name_);
    painter.setFont(maker_);
    // The maker's name is drawn twice: a translucent dark copy one pixel right and down as a
    // shadow, then the white text over it.
    painter.setPen(QColor(0, 0, 0, 120));
    painter.drawText(QRect(81, 86, 400, 20), Qt::AlignLeft, kMakerName);
    painter.setPen(Qt::white);
    painter.drawText(QRect(80, 85, 400, 20), Qt::AlignLeft, kMakerName);
  }

 private:
  QImage background_;
  QPixmap name_;
  QFont maker_;
};

}  // namespace

// Tries to take the icon of the running executable. An ExeError is swallowed and leaves the
// picture empty. When nothing decodes, a transparent 32x32 pixmap is returned, so callers get a
// drawable pixmap either way.
QPixmap ApplicationIcon() {
  Picture icon;
  try {
    LoadExeIcon(icon, RunningProgramPath());
  } catch (const ExeError &) {
  }
  const QImage image = DecodePicture(icon);
  if (!image.isNull()) return QPixmap::fromImage(image);
  QPixmap fallback(32, 32);
  fallback.fill(Qt::transparent);
  return fallback;
}

void ShowProSplash() {
  // A call made while a splash is already up does nothing.
  if (gSplash) return;
  gSplash = new SplashWidget;
  // The window is shown fully transparent and events are processed so that it is mapped before the
  // fade starts.
  gSplash->setWindowOpacity(0);
  gSplash->show();
  QApplication::processEvents();
  // Fades in with alpha 0, 30, … 240, which is nine steps of about 10 ms each. The loop stops
  // below 255, so full opacity is set afterwards.
  for (int alpha = 0; alpha < 255; alpha += 30) {
    gSplash->setWindowOpacity(alpha / 255.0);
    gSplash->repaint();
    plat::Sleep(10);
  }
  gSplash->setWindowOpacity(1.0);
}

void HideProSplash() {
  if (!gSplash) return;
  // The global is cleared before the fade, so SplashWindow reports null from here on and a later
  // ShowProSplash may create a new splash.
  QWidget *splash = gSplash;
  gSplash = nullptr;
  // Fades out from the current opacity in steps of 20. From 255 that is 255, 235, … 15, thirteen
  // steps, and then opacity is set to exactly 0.
  for (int alpha = static_cast<int>(splash->windowOpacity() * 255); alpha > 0; alpha -= 20) {
    splash->setWindowOpacity(alpha / 255.0);
    splash->repaint();
    plat::Sleep(10);
  }
  splash->setWindowOpacity(0);
  splash->close();
  delete splash;
}

// Null whenever no splash is up.
QWidget *SplashWindow() { return gSplash; }

TipsDialog::TipsDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle("What's New?");
  auto *layout = new QVBoxLayout(this);
  auto *head = new QHBoxLayout;
  auto *image1 = new QLabel;
  image1->setPixmap(ApplicationIcon());
  QFont headFont("Arial Black");
  headFont.setPixelSize(19);
  headFont.setBold(true);
  auto *heading = new QLabel("What's New?");
  heading->setFont(headFont);
  head->addWidget(image1);
  head->addWidget(heading, 1);
  layout->addLayout(head);
  // Read-only notes area with an always-visible scroll bar. ShowWhatsNew fills it with the plain
  // text of the RTF document.
  richEdit1_ = new QTextEdit;
  richEdit1_->setReadOnly(true);
  richEdit1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette palette = richEdit1_->palette();
  palette.setColor(QPalette::Base, QColor(255, 255, 225));  // the info-tip background
  richEdit1_->setPalette(palette);
  layout->addWidget(richEdit1_, 1);
  auto *bottom = new QHBoxLayout;
  checkBox1_ = new QCheckBox("Show this on startup");
  // Starts checked. ShowWhatsNew records the version only when the user unchecks it.
  checkBox1_->setChecked(true);
  auto *ok = new QPushButton("OK");
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  bottom->addWidget(checkBox1_, 1);
  bottom->addWidget(ok);
  layout->addLayout(bottom);
  resize(480, 360);
}

// Returns true only when the dialog was actually shown. It returns false when the folder is empty,
// when a startup call finds the stored and current versions equal, or when Tips.rtf cannot be
// opened.
bool ShowWhatsNew(QWidget *parent, bool atStartup) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return false;
  const std::string ini = JoinPath(folder, "Cantiva.ini");
  // A missing ini entry reads as empty, so it differs from any non-empty current version and the
  // notes show.
  const std::string stored = ReadIniString(ini, "SYSTEM", "Version", "");
  const std::string current = Globals().appVersionText;
  // Only the startup call is skipped on matching versions. A manual call (atStartup false) always
  // proceeds.
  if (atStartup && stored == current) return false;
  std::ifstream in(JoinPath(folder, "Tips.rtf"), std::ios::binary);
  if (!in) return false;
  // The whole file is read as raw bytes before it is converted to plain text.
  const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TipsDialog dialog(parent);
  // The checkbox appears only when the versions differ. When they match there is no new version to
  // record.
  dialog.ShowAtStartup()->setVisible(stored != current);
  dialog.Notes()->setPlainText(QString::fromStdString(RichTextPlainText(document)));
  dialog.exec();
  // Storing the current version makes later startups with the same version skip the dialog.
  // Leaving the box checked keeps it showing at every startup.
  if (stored != current && !dialog.ShowAtStartup()->isChecked()) WriteIniString(ini, "SYSTEM", "Version", current);
  return true;
}

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent) {
  // The dialog uses the project's default font.
  setFont(ToQFont(Globals().defaultFont));
  const QString title = kProductName;
  setWindowTitle("About " + title);
  auto *outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The band at the left with the maker's name written upwards.
  QImage band(81, 300, QImage::Format_RGB32);
  FillGradientRect(band, 1, 0xFFFFFF, band.rect(), kLightBlue);
  {
    QPainter painter(&band);
    QFont font("Arial");
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(150, 150, 150));
    // The text is drawn rotated by -90 degrees from (50, 290), so the maker's name reads bottom to
    // top, starting 10 pixels above the band's bottom.
    painter.translate(50, 290);
    painter.rotate(-90);
    painter.drawText(0, 0, kMakerName);
  }
  auto *image4 = new QLabel;
  image4->setPixmap(QPixmap::fromImage(band));
  image4->setFixedWidth(81);
  // Keeps the 300-pixel band at the top if the dialog grows taller than it.
  image4->setAlignment(Qt::AlignTop);
  outer->addWidget(image4);

  auto *right = new QVBoxLayout;
  right->setContentsMargins(0, 0, 10, 10);
  // A plain fixed-height widget holds the title label as an unmanaged child. The 420x65 image
  // therefore sits at its top-left corner and is never scaled.
  auto *titleBand = new QWidget;
  titleBand->setFixedHeight(65);
  QImage titleImage(420, 65, QImage::Format_RGB32);
  FillGradientRect(titleImage, 1, 0xFFFFFF, titleImage.rect(), kLightBlue);
  {
    QPainter painter(&titleImage);
    painter.drawPixmap(10, 16, ApplicationIcon().scaled(32, 32));
    QFont font("Impact");
    font.setPixelSize(35);
    painter.drawPixmap(50, 5, EffectText(title, font, QColor(64, 64, 255), QColor(0, 0, 160), 2, QSize(360, 55)));
  }
  auto *image1 = new QLabel(titleBand);
  image1->setPixmap(QPixmap::fromImage(titleImage));
  right->addWidget(titleBand);

  auto *product = new QGroupBox("Product Information");
  auto *productLayout = new QVBoxLayout(product);
  productLayout->addWidget(new QLabel(kProductName));
  // Left empty here. showEvent writes the version into it each time the dialog is shown.
  label6_ = new QLabel;
  productLayout->addWidget(label6_);
  right->addWidget(product);
  auto *maker = new QGroupBox(kMakerName);
  auto *makerLayout = new QVBoxLayout(maker);
  auto *links = new QLabel(
      "Cantiva Studio builds the start menus of distribution discs.<br>"
      "Web: <a href=\"https://www.cantiva.example/\">www.cantiva.example</a><br>"
      "Support: <a href=\"mailto:support@cantiva.example\">support@cantiva.example</a>");
  // Clicking a link opens it outside the dialog through Qt's desktop services, rather than
  // emitting linkActivated.
  links->setOpenExternalLinks(true);
  makerLayout->addWidget(links);
  right->addWidget(maker);
  auto *ok = new QPushButton("&OK");
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  right->addWidget(ok, 0, Qt::AlignRight);
  outer->addLayout(right, 1);
  // The size is fixed at the layout's size hint, but never smaller than 500x300.
  setFixedSize(sizeHint().expandedTo(QSize(500, 300)));
}

void AboutDialog::showEvent(QShowEvent *event) {
  // The version is read from Globals at show time, not when the dialog is constructed.
  label6_->setText(QString::fromStdString("Version: " + Globals().appVersionText));
  QDialog::showEvent(event);
}

void ShowAbout(QWidget *parent) {
  AboutDialog dialog(parent);
  dialog.exec();
}

}  // namespace autorun
