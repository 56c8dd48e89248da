/*
 * Turns a file or folder dragged from the designer's Files tree onto a page object into a change
 * to that object. DraggedProjectFile reads the path back from the drag's private format, and
 * AcceptsDroppedFile decides by object kind whether that path may land. ApplyDroppedFile commits
 * any pending inspector edit, makes the path relative to the project folder and passes it to the
 * handler for the kind. Clickables get an OnClick action with an optional icon and caption, images
 * and shapes load the picture, and the remaining kinds store the relative path. A successful
 * change marks the page modified and refreshes both the surface and the inspector.
 */
#include "autorun/designer/file_drop.h"

#include <QBuffer>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>
#include <QPixmap>

#include <algorithm>
#include <filesystem>

#include "autorun/designer/files_tree.h"
#include "autorun/designer/main_window.h"
#include "autorun/figure_controls.h"
#include "autorun/globals.h"
#include "autorun/media_controls.h"
#include "autorun/messages.h"
#include "autorun/object_kinds.h"
#include "autorun/records.h"
#include "autorun/text_controls.h"
#include "autorun/ui/actions.h"
#include "autorun/ui/object_views.h"
#include "autorun/web_controls.h"
#include "dialog_parts.h"

namespace autorun {
namespace {

using dialogs::LoadPictureFile;

// Returns the extension without its dot and in lower case, or an empty string when the path has
// none; e.g. "C:/a/Photo.JPG" gives "jpg".
std::string LowerExtension(const std::string &path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // extension() keeps the leading dot, so it is dropped here.
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// Decides by extension alone, so a misnamed file passes here; ApplyDroppedFile then leaves the
// object unchanged if loading the picture fails.
bool IsPictureFile(const std::string &path) {
  static const char *const kPictures[] = {"gif", "png", "jpg", "jpeg", "bmp", "tif", "tiff", "ico", "emf", "wmf"};
  const std::string ext = LowerExtension(path);
  return std::any_of(std::begin(kPictures), std::end(kPictures), [&](const char *e) { return ext == e; });
}

// The non-throwing overload turns a missing or unreadable path into false rather than an
// exception, so such a path is treated as a file.
bool IsFolder(const std::string &path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// The shell's icon of a file or folder, as a PNG picture; empty when the desktop has none.
Picture ShellIcon(const std::string &path, bool large) {
  // 32 or 16 pixels square, chosen by the Files tab's large or small icon option.
  const int size = large ? 32 : 16;
  const QPixmap pixmap = QFileIconProvider().icon(QFileInfo(QString::fromStdString(path))).pixmap(size, size);
  Picture picture;
  // A null pixmap means there is no icon, so the default-constructed Picture is returned.
  if (pixmap.isNull()) return picture;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // scaled forces the exact size, because pixmap() may return a smaller image than requested; a
  // failed PNG encoding also yields the default Picture.
  if (!pixmap.toImage().scaled(size, size).save(&buffer, "PNG")) return picture;
  picture.className = "TPNGObject";
  picture.bytes.assign(bytes.begin(), bytes.end());
  return picture;
}

// Buttons and texts: an action that opens the file (or browses the folder) on a click, and as the
// Files tab's options say, the file's icon and its name as the caption.
bool DropOnClickable(DesignerMainWindow &window, AuObject &object, const std::string &path, const std::string &relative) {
  // An empty relative path is treated as lying outside the project folder, and the action needs a
  // project-relative target, so the drop is refused with nothing changed.
  if (relative.empty()) {
    CurrentUi().MessageBox("The file or folder is not in the project folder.", "File or Folder", MessageIcon::Information);
    return false;
  }
  // If OnClick already has actions, Yes clears them, No keeps them and appends the new action
  // after them, and Cancel aborts the whole drop before anything is added.
  if (!object.onClick.empty()) {
    switch (CurrentUi().Ask("One or more actions exits for the OnClick event of the object, delete them?", "Actions", true,
                            MessageIcon::Question)) {
      case Answer::Cancel: return false;
      case Answer::Yes: object.onClick.clear(); break;
      default: break;
    }
  }
  // A folder gets a browse action and anything else an open/run-file action, both aimed at the
  // relative path.
  const bool folder = IsFolder(path);
  auto action = std::make_unique<AuAction>();
  action->actionType = folder ? kBrowse : kOpenRunFile;
  action->param1 = relative;
  action->value = 1;
  object.onClick.push_back(std::move(action));

  // With no Files tree, only the action is added: no icon and no caption are applied.
  const FilesTree *files = window.Files();
  // The three icon options form an exclusive group in FilesTree, so at most one of large and small
  // is true; with the no-icon option both are false.
  const bool large = files && files->DropWithLargeIcon(), small = files && files->DropWithSmallIcon();
  ObjectControl *control = object.control.get();
  if (large || small) {
    // Only fade buttons and image buttons take an icon; the other clickables ignore the icon
    // option.
    if (auto *fade = dynamic_cast<FadeButtonControl *>(control)) {
      fade->image = ShellIcon(path, large);
    } else if (auto *button = dynamic_cast<ImageButtonControl *>(control); button && button->buttonStyle != 4) {
      // The icon replaces the normal image, and the hover and pressed images are cleared so they
      // stop showing the old picture.
      button->normalImage = ShellIcon(path, large);
      button->mouseOverImage.Clear();
      button->mouseDownImage.Clear();
    }
  }
  // The caption is the folder's name, or the file's name without its extension; e.g.
  // "docs/Manual.pdf" gives "Manual".
  if (files && files->DropWithFileName()) {
    const std::filesystem::path p(path);
    const std::string base = folder ? p.filename().string() : p.stem().string();
    if (auto *b = dynamic_cast<StandardButtonControl *>(control)) b->caption = base;
    else if (auto *ib = dynamic_cast<ImageButtonControl *>(control)) ib->caption = base;
    else if (auto *st = dynamic_cast<SimpleTextControl *>(control)) st->caption = base;
    else if (auto *l = dynamic_cast<LabelControl *>(control)) l->caption = base;
    else if (auto *fb = dynamic_cast<FadeButtonControl *>(control)) fb->caption = base;
  }
  // Returns true even when only the action was added, so the caller still marks the page modified.
  return true;
}

// The browser, the players and the readers store the file or folder relative to the project.
bool DropProjectFile(AuObject &object, const std::string &relative) {
  if (relative.empty()) {
    const bool browser = object.objectType == kBrowser;
    CurrentUi().MessageBox(browser ? "The file or folder is not in the project folder." : "The file is not in the project folder.",
                           browser ? "File or Folder" : "File", MessageIcon::Information);
    return false;
  }
  ObjectControl *control = object.control.get();
  // Each control type stores the relative path in its own field; a control of any other type
  // leaves the object untouched and reports no change.
  if (auto *browser = dynamic_cast<BrowserControl *>(control)) browser->SetLocation(relative);
  else if (auto *media = dynamic_cast<MediaPlayerControl *>(control)) media->mediaFile = relative;
  else if (auto *slides = dynamic_cast<SlideShowControl *>(control)) slides->workFolder = relative;
  else if (auto *document = dynamic_cast<DocumentControl *>(control)) document->SetFileName(relative);
  else return false;
  return true;
}

}  // namespace

// Returns the UTF-8 path that FilesTree::mimeData wrote under the private format, or an empty
// string for null data or for a drag that lacks that format.
std::string DraggedProjectFile(const QMimeData *data) {
  return data && data->hasFormat(kProjectFileDragFormat) ? QString::fromUtf8(data->data(kProjectFileDragFormat)).toStdString()
                                                          : std::string();
}

bool AcceptsDroppedFile(const AuObject &object, const std::string &path, bool folder) {
  // Matches the dispatch in ApplyDroppedFile. Images and shapes take only picture files,
  // clickables and the browser take anything, the media player takes any file with an extension,
  // Flash takes only .swf, the slide show takes only a folder and the PDF reader only .pdf; every
  // other kind rejects the drop.
  switch (object.objectType) {
    case kImage:
    case kShape: return !folder && IsPictureFile(path);
    case kButton:
    case kImageButton:
    case kSimpleText:
    case kLabel:
    case kBrowser:
    case kFadeButton: return true;
    case kMediaPlayer: return !folder && !LowerExtension(path).empty();
    case kFlashPlayer: return !folder && LowerExtension(path) == "swf";
    case kSlideShow: return folder;
    case kPDFReader: return !folder && LowerExtension(path) == "pdf";
    default: return false;
  }
}

bool ApplyDroppedFile(DesignerMainWindow &window, AuObject &object, const std::string &path) {
  std::error_code error;
  // The inspector's pending edit is committed first so that its value survives the FillInspector
  // call below. A failed commit, a path that no longer exists or an object without a control
  // aborts before anything changes.
  if (!window.CommitInspectorEdit() || !std::filesystem::exists(path, error) || !object.control) return false;
  const std::string relative = MakeRelativePath(Globals().projectDir, path);
  bool changed = false;
  switch (object.objectType) {
    case kButton:
    case kImageButton:
    case kSimpleText:
    case kLabel:
    case kFadeButton: changed = DropOnClickable(window, object, path, relative); break;
    case kImage:
      if (auto *image = dynamic_cast<ImageControl *>(object.control.get())) {
        Picture picture;
        QImage decoded;
        // decoded supplies the picture's pixel size for the image control; if loading fails, the
        // control keeps its old picture.
        changed = LoadPictureFile(path, picture, false, &decoded);
        if (changed) image->SetPicture(picture, decoded.width(), decoded.height());
      }
      break;
    case kShape:
      // Loads straight into the shape's own image, so a successful load replaces it in place.
      if (auto *shape = dynamic_cast<ShapeControl *>(object.control.get())) changed = LoadPictureFile(path, shape->image, false);
      break;
    // Every other kind goes to DropProjectFile, which changes nothing unless the control is one of
    // its four types.
    default: changed = DropProjectFile(object, relative); break;
  }
  if (!changed) return false;
  // The surface is redrawn first, and the inspector is refilled after it so that it shows the new
  // values.
  window.SetPageModified(true);
  window.Surface().RefreshDesignSurface();
  window.FillInspector();
  return true;
}

}  // namespace autorun
