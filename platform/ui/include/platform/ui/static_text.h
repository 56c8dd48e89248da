// Static texts as the dialogs show them: lines break at word boundaries, and a text the control
// cannot show whole (a word wider than the control, or more lines than its height holds) keeps its
// full text as the control's tooltip, so nothing a user needs is lost to the control's size.
//
// Threads: user-interface thread only.
#pragma once

#include <QString>

class QAbstractItemView;
class QHeaderView;
class QLabel;

namespace plat::ui {

// Sets the label's text, broken into lines at word boundaries when one line is too narrow and the
// lines fit the label's height; a text that cannot be shown whole at the label's current size is
// shown on one line and is the label's tooltip (empty otherwise). Call again after a resize or a
// font change.
void SetStaticText(QLabel *label, const QString &text);

// True when text, broken at word boundaries, fits width x height pixels in the label's font.
bool StaticTextFits(const QLabel *label, const QString &text);

// True when the header shows the title of a section whole: the title and the header's margins fit
// the section's width. (A section that runs past the list's visible width is the page's layout to
// mend, not a title to shorten.)
bool HeaderTitleFits(const QHeaderView *header, int section);
// The width a section needs to show title whole in header: the title and the header's margins.
int HeaderTitleWidth(const QHeaderView *header, const QString &title);

// The column titles of a list by the same rule: every title the list's horizontal header cannot show
// whole is that column's header tooltip (none when it fits), from now on, as columns are resized.
void TipCutHeaders(QAbstractItemView *list);

}  // namespace plat::ui
