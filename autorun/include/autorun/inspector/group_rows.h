// Row groups the inspector shares between object kinds: the text effect of an effect text (the
// plain group of ScrollText, Label, Text and Note, and the Link's two groups with alpha and both
// gradient colours) and the fade settings of the fading controls. A kind's filler adds the group
// where its rows want it; its handlers pass each row on, and a handler answers true when the row
// was the group's and something was stored (the page is then marked modified).
//
// The own rows of the container kinds (Panel, TabNotebook, TabSheet, GroupBox, ScrollBox, Splitter,
// Bevel), the buttons (Button, ImageButton, FadeButton) and the Image are installed in the kind
// table by RegisterContainerKindRows.
#pragma once

#include "autorun/inspector/inspector.h"
#include "autorun/values.h"

namespace autorun {

// The 17 rows from "TextAngle" on; also stores the gradient's end and the shadow colour in the
// inspector's effectEndColor and effectShadowColor for their swatches.
void AddEffectRows(Inspector &inspector, const TextEffect &effect);
// The Link's 19 rows from "Angle" on, for its normal text (hover false) or its mouse-over text.
void AddLinkEffectRows(Inspector &inspector, const TextEffect &effect, bool hover);
// The 7 rows from "Alpha (%)" on.
void AddFadeRows(Inspector &inspector, const FadeParams &fade);

// Picks and yes/no rows (the grid's change), number rows (a cell left) and editor buttons of an
// effect group: the plain one (link false) or the Link's normal (hover false) or mouse-over one.
bool ChangeEffectRows(Inspector &inspector, TextEffect &effect, int row, bool link = false, bool hover = false);
bool ValidateEffectRows(Inspector &inspector, TextEffect &effect, int row, bool link = false, bool hover = false);
bool EditEffectRows(Inspector &inspector, TextEffect &effect, int row, bool link = false, bool hover = false);

// The fade group. `effectAlpha`, when given, is the text effect's alpha that follows the object's
// alpha (Label and Text draw their text with it).
bool ChangeFadeRows(Inspector &inspector, FadeParams &fade, int row);
bool ValidateFadeRows(Inspector &inspector, FadeParams &fade, int row, int32_t *effectAlpha = nullptr);

void RegisterContainerKindRows();
// The text kinds (SimpleText, ScrollText, Link, Label, Text) and the entry lists (ListBox,
// DropDownList).
void RegisterTextKindRows();
void RegisterListKindRows();
// The input kinds (Edit, CheckBox, RadioButton, UserPassword).
void RegisterInputKindRows();
// The drawn-face kinds (Shape, Balloon, Note).
void RegisterFigureKindRows();
// The document, web, media and shell kinds.
void RegisterMediaKindRows();

}  // namespace autorun
