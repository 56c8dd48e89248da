// What the designer's dialogs share: their buttons, the OK/Cancel row, the page being edited, the
// special-folder tokens that exist here, and reading and writing the files their Load and Save As
// commands name. Internal to the designer's editors.
#pragma once

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "autorun/designer/main_window.h"
#include "autorun/globals.h"
#include "autorun/messages.h"
#include "autorun/ui/page_window.h"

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

inline bool WriteFileBytes(const std::string &path, const void *data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

}  // namespace autorun::dialogs
