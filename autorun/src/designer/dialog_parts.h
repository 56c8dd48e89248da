// What the designer's dialogs share: their buttons, the OK/Cancel row, the page being edited, the
// special-folder tokens that exist here, and reading and writing the files their Load and Save As
// commands name. Internal to the designer's editors.
#pragma once

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "autorun/designer/editors.h"
#include "autorun/designer/main_window.h"
#include "autorun/globals.h"
#include "autorun/messages.h"
#include "autorun/ui/page_window.h"

class QFormLayout;
class QGroupBox;

namespace autorun::dialogs {

// A push button that never takes Enter as the dialog's default.
inline QPushButton *AddButton(QWidget *parent, QBoxLayout *into, const char *text, const char *name) {
  auto *button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  into->addWidget(button);
  return button;
}

// "&OK" (setting accepted) and "&Cancel" at the end of a dialog's layout.
inline void AddOkCancel(QDialog *dialog, QBoxLayout *into, bool &accepted) {
  auto *row = new QHBoxLayout;
  row->addStretch();
  QPushButton *ok = AddButton(dialog, row, "&OK", "okButton");
  QPushButton *cancel = AddButton(dialog, row, "&Cancel", "cancelButton");
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, &accepted] {
    accepted = true;
    dialog->accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  into->addLayout(row);
}

// The designer's live page; null without the designer's window.
inline PageForm *EditedPage() {
  DesignerMainWindow *window = DesignerMainWindow::Instance();
  return window ? &window->LivePage().page() : nullptr;
}

// "[Desktop]" ... for the special folders that exist on this computer.
inline std::vector<std::string> FolderTokens() {
  std::vector<std::string> tokens;
  for (const SpecialFolderInfo &folder : SpecialFolders()) {
    const std::string token = "[" + std::string(folder.name) + "]";
    if (!ExpandSpecialFolder(token).empty()) tokens.push_back(token);
  }
  return tokens;
}

// The prefix and the smallest number from 1 that no name of names has ("ListItem2").
inline std::string FirstFreeName(const std::string &prefix, const std::set<std::string> &names) {
  for (int n = 1;; ++n)
    if (!names.count(prefix + std::to_string(n))) return prefix + std::to_string(n);
}

// "[Actions]" for a list with actions, "[None]" for an empty one.
inline std::string ListText(const AuActions &list) { return list.empty() ? "[None]" : "[Actions]"; }

// Lines are kept with CR LF, as the text objects store them; the memo shows them plainly.
inline QString FromStored(const std::string &text) {
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n");
  return shown;
}
inline std::string ToStored(const QString &text) {
  QString stored = text;
  stored.replace("\n", "\r\n");
  return stored.toStdString();
}

// A file that could not be read or written: the system's text for the error.
inline void ShowFileError() { CurrentUi().MessageBox(std::strerror(errno), "Error", MessageIcon::Error); }

inline bool ReadFileBytes(const std::string &path, std::vector<uint8_t> &bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The picture file at path, of the class its extension names (classByExtension: the picture
// editor's Load) or of the class its bytes show (a file dropped from the Files tab). False, with
// the user told, when the file cannot be read or holds no such picture this system reads; decoded
// (when given) gets the picture as drawn.
bool LoadPictureFile(const std::string &path, Picture &picture, bool classByExtension, QImage *decoded = nullptr);

inline bool WriteFileBytes(const std::string &path, const void *data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

// A framed picture box whose left click calls onClick (the editors open the picture editor on it).
class PictureBox : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
  }
};

// The picture decoded and stretched to size; a null pixmap for an empty or undecodable picture.
QPixmap PictureImage(const Picture &picture, QSize size);

// The "Item Properties" group of the list and view item editors: "Caption:", the framed 32 x 32
// icon with "&Select..." (a click on the icon presses it; "Default Icon" beside it when asked for), a note under the icon row when one is
// given, and "OnSelect:" and "SelectActions:" as boxes with their "..." buttons; a click on a box or
// on its button calls editActions with 0 or 1.
struct ItemProperties {
  QGroupBox *group = nullptr;
  QFormLayout *form = nullptr;
  QLineEdit *caption = nullptr;
  PictureBox *icon = nullptr;
  QLabel *note = nullptr;
  QPushButton *select = nullptr, *defaultIcon = nullptr;
  std::array<QPushButton *, 2> box{}, edit{};
};
ItemProperties AddItemProperties(QDialog *dialog, bool defaultIcon, const char *note,
                                 const std::function<void(int)> &editActions);
// Shows item's caption, icon (stretched) and list states in the group, or empties them for none.
template <typename Item>
void ShowItemProperties(const ItemProperties &group, const Item *item) {
  group.icon->clear();
  group.caption->setText(item ? QString::fromStdString(item->caption) : QString());
  if (item) group.icon->setPixmap(PictureImage(item->icon, group.icon->size()));
  group.box[0]->setText(item ? QString::fromStdString(ListText(item->onSelect)) : QString());
  group.box[1]->setText(item ? QString::fromStdString(ListText(item->selectActions)) : QString());
}

// The item's OnSelect (which 0) or SelectActions (1) list in the action editor; on a change the box
// shows the list's new state. True when the list changed.
template <typename Item>
bool EditItemActionList(Item &item, int which, QPushButton *box) {
  AuActions &list = which == 0 ? item.onSelect : item.selectActions;
  if (!EditActions(list, false, 0, 0, which == 0 ? "Actions (OnSelected)" : "Actions (Selected)")) return false;
  box->setText(QString::fromStdString(ListText(list)));
  return true;
}

}  // namespace autorun::dialogs
