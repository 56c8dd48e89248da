// Object and page templates: the designer's library of reusable objects and pages under
// AppDir/"Templates/Objects" and AppDir/"Templates/Pages", one sub-folder per group, one file per
// template (its name is its caption). A template file (little-endian) is
//
//   u32 magic (0x08055926 object, 0x0DFB3A26 page), u32 PreviewOffset,
//   one object record with its children (object) or one page body (page),
//   at PreviewOffset to the end: the preview as a BMP file image (64 x 48 object, 128 x 96 page)
//
// and the "Page Templates" dialog that lists, previews, picks and adds page templates.
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <string>

#include "autorun/records.h"

class QListWidget;
class QPushButton;
class QTabWidget;

namespace autorun {

class DesignerMainWindow;
class PageWindow;

inline constexpr uint32_t kObjectTemplateMagic = 0x08055926;
inline constexpr uint32_t kPageTemplateMagic = 0x0DFB3A26;
inline constexpr int kObjectPreviewWidth = 64, kObjectPreviewHeight = 48;
inline constexpr int kPagePreviewWidth = 128, kPagePreviewHeight = 96;

std::string ObjectTemplatesDir();  // AppDir/Templates/Objects
std::string PageTemplatesDir();    // AppDir/Templates/Pages

// The writers: false at once without a preview (or window); a failed record writer leaves what
// was written. A file error is shown (ShowPathError 106 object, 109 page) and gives false.
bool SaveObjectTemplate(const std::string &file, AuObject &object, const QImage *preview);
bool SavePageTemplate(const std::string &file, PageWindow *window, const QImage *preview);
// Reads the template's object into object, its controls made inside parent on the page window.
// Another magic: "File format error."; file errors: ShowPathError 107.
bool LoadObjectTemplate(const std::string &file, AuObject &object, ObjectControl *parent, PageForm *page);
// Loads the template's page into the window, which keeps the caption it had. Another magic:
// "File format error."; file errors: ShowPathError 110.
bool LoadPageTemplate(const std::string &file, PageWindow *window);
// The previews: false without a message for a file under 8 bytes or of another magic; file
// errors: ShowPathError 108 (object) or 111 (page).
bool LoadObjectTemplatePreview(const std::string &file, QImage *preview);
bool LoadPageTemplatePreview(const std::string &file, QImage *preview);

// The size of a picture fitted into a box keeping its proportions (only shrunk, truncated).
QSize FitPreviewSize(QSize box, QSize picture);
// picture fitted into a width x height field (white, with a frame of frameColor, and margin
// pixels kept free on the right and bottom) and centred.
QImage MakePreview(const QImage &picture, int width, int height, int margin, QColor frameColor);

// The first free name of the numbered series: prefix followed by at least three digits.
std::string NextNumberedName(const std::string &folder, const std::string &prefix);

// The sub-folders of a template folder, sorted.
std::vector<std::string> TemplateGroups(const std::string &folder);

// The page template dialog: manage mode adds the current page to the library; pick mode returns
// the chosen template's path (empty when none).
class PageTemplateDialog : public QDialog {
 public:
  PageTemplateDialog(DesignerMainWindow &main, bool manageMode, int initialGroup);
  QTabWidget *Tabs() const { return tabs_; }
  QListWidget *List() const { return list_; }
  QPushButton *AddButton() const { return add_; }
  QPushButton *PreviewButton() const { return preview_; }
  QPushButton *OkButton() const { return ok_; }
  void FillPageTemplateList();
  void AddCurrentPage();   // Button4 "&Add"
  void PreviewTemplate();  // Button3 "&Preview"
  void Ok();               // Button1
  std::string Chosen() const;  // the picked file after an accepted pick

 private:
  void SelectionChanged();
  DesignerMainWindow &main_;
  bool manage_;
  bool accepted_ = false;
  QTabWidget *tabs_;
  QListWidget *list_;
  QPushButton *ok_, *cancel_, *preview_, *add_;
};

std::string ShowPageTemplates(DesignerMainWindow &main, bool manageMode, int initialGroup);

}  // namespace autorun
