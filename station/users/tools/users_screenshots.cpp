// Draws the login panel, the add and edit dialogs, the users page (as admin and as another user)
// and the log viewer (in English and in Chinese) into PNG files, over a sample database in a
// scratch program folder.
// Usage: users_screenshots <output folder>
#include <stdlib.h>

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QTableWidget>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/system.h"
#include "station/core/fixed_text.h"
#include "station/core/log_table.h"
#include "station/core/string_table.h"
#include "station/users/log_viewer.h"
#include "station/users/login_panel.h"
#include "station/users/user_dialogs.h"
#include "station/users/user_page.h"

namespace {

// Showing the widget and processing events lets the layout settle before grab. The widget is
// hidden again so the next one is drawn on its own. Returns false and prints a note when the PNG
// could not be written.
bool Save(QWidget &widget, const std::string &folder, const char *name) {
  widget.show();
  QApplication::processEvents();
  const std::string path = folder + "/" + name;
  const bool saved = widget.grab().save(QString::fromStdString(path));
  std::printf("%s %s\n", saved ? "wrote" : "could not write", path.c_str());
  widget.hide();
  return saved;
}

}  // namespace

// Exits with 2 on wrong usage and with 1 when setup fails or any image fails to save.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: users_screenshots <output folder>\n");
    return 2;
  }
  // The argument is made absolute before anything else runs, so a relative path is read against
  // the starting directory.
  const std::string out = std::filesystem::absolute(argv[1]).string();
  QApplication app(argc, argv);
  // mkdtemp replaces the X's in place, so pattern then holds the created folder, which is used as
  // the program folder and removed at the end.
  char pattern[] = "/tmp/users-shots-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  plat::OverrideProgramFolder(pattern);
  station::SetUiLanguage(station::kLangEnglish);
  bool ok = true;
  {
    station::StationDb db;
    if (!db.OpenStationDb()) return 1;
    station::UserStore users(db, 1000);
    users.AddUser("operator", "pw", "day shift");
    users.AddUser("guard", "pw", "night shift");
    station::StationConfig config{};
    station::SetDefaultConfig(config, station::kLangEnglish);
    station::AppendLogEntry(db, "admin", "DVR System Run");
    station::AppendLogEntry(db, "admin", "Add user ");
    station::AppendLogEntry(db, "operator", "Edit users");

    station::users::admin_login_form panel(nullptr, config, users, [] {});
    ok &= Save(panel, out, "login_panel.png");
    station::users::CRegLocal_User add(nullptr, users, "admin");
    ok &= Save(add, out, "user_add_dialog.png");
    station::users::CLocalUserModify edit(nullptr, users, "admin", "operator", "day shift");
    ok &= Save(edit, out, "user_edit_dialog.png");

    // 16 channels, with no log callback.
    station::users::UserPageContext ctx{&config, &users, [] { return 16; }, {}};
    station::SetText(config.global.szUser, "admin");
    {
      station::users::CUser_Setting page(nullptr, ctx);
      page.resize(780, 520);
      // Chooses the row-1 user and channel row 0 through the page's own handlers, so the shot
      // shows the rights boxes filled.
      page.OnUserClicked(1);
      page.ChannelList()->selectRow(0);
      page.OnChannelClicked();
      ok &= Save(page, out, "users_page_admin.png");
    }
    // As operator, the page lists only that user's own row.
    station::SetText(config.global.szUser, "operator");
    {
      station::users::CUser_Setting page(nullptr, ctx);
      page.resize(780, 520);
      ok &= Save(page, out, "users_page_operator.png");
    }
    station::SetText(config.global.szUser, "admin");
    {
      station::users::CLOG_FORM viewer(nullptr, db, config);
      ok &= Save(viewer, out, "log_viewer.png");
    }
    // In Chinese: the locale's dates and the desktop's CJK font, whose two lines of a date need a
    // taller row.
    station::SetUiLanguage(station::kLangSimplifiedChinese);
    // The Chinese locale changes how the log viewer formats dates.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QFont font = QApplication::font();
    // Keeps the current point size, and the old font is restored afterwards.
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), font.pointSize()));
    {
      station::users::CLOG_FORM viewer(nullptr, db, config);
      ok &= Save(viewer, out, "log_viewer-zh.png");
    }
    QApplication::setFont(font);
  }
  plat::OverrideProgramFolder("");
  // Removes the scratch folder once the program folder is no longer pointed at it.
  std::filesystem::remove_all(pattern);
  return ok ? 0 : 1;
}
