// Static texts break lines at word boundaries; a text the label cannot show whole keeps its full
// text as the tooltip.
#include <gtest/gtest.h>

#include <QLabel>

#include "platform/ui/static_text.h"
#include "platform/ui/test_app.h"

namespace {

using plat::ui::test::App;

TEST(StaticText, WrapsAtWordsAndKeepsWhatDoesNotFitAsTheTooltip) {
  App();
  struct Case {
    const char *name;
    int width, height;
    QString text;
    bool wrapped, tooltip;
  } cases[] = {
      {"fits on one line", 300, 20, "Disk", false, false},
      {"two words on two lines", 70, 60, "Normal Quality", true, false},
      {"too many lines for the height", 70, 14, "Normal Quality Normal Quality", false, true},
      {"one word wider than the label", 70, 60, "Disk:/srv/recordings/station-one/", false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QLabel label;
    label.resize(c.width, c.height);
    plat::ui::SetStaticText(&label, c.text);
    EXPECT_EQ(c.text, label.text());
    EXPECT_EQ(c.wrapped, label.wordWrap());
    EXPECT_EQ(c.tooltip ? c.text : QString(), label.toolTip());
  }
}

}  // namespace
