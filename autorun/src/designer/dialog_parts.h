// What the designer's dialogs share: their buttons, the OK/Cancel row, the page being edited and
// the special-folder tokens that exist here. Internal to the designer's editors.
#pragma once

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

#include <set>
#include <string>
#include <vector>

#include "autorun/designer/main_window.h"
#include "autorun/globals.h"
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

}  // namespace autorun::dialogs
