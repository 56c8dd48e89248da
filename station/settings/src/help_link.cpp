/*
 * Styles a label as a red, bold, underlined Arial help link, or hides it unless the skin variant
 * is 0 and the interface language is Simplified Chinese.
 */
#include "station/settings/help_link.h"

#include <QCursor>

#include "station/core/string_table.h"

namespace station::settings {

void SetUpHelpLink(vexo::controls::CLabel &label, int skinVariant) {
  if (skinVariant != 0 || UiLanguage() != kLangSimplifiedChinese) {
    label.hide();
    return;
  }
  label.m_bNotify = true;
  label.m_crText = QColor(255, 0, 0);
  label.SetFontBold();
  label.SetFontName("Arial");
  label.SetFontSize();
  label.SetFontUnderline();
  label.SetCursor(QCursor(Qt::PointingHandCursor));
  label.m_strLink = kHelpPageLink;
  label.SetText(QString::fromUtf8("帮助"));
  label.show();
}

}  // namespace station::settings
