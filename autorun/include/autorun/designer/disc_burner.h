// The disc burner ("Burn CD/DVD"): lays the project folder out as an ISO 9660 image with Joliet
// names, writes it to a recordable CD or DVD, saves it as an ISO file, quick-erases a rewritable
// disc, ejects it or closes the tray. Disc work goes through libburn and libisoburn.
#pragma once

#include <string>

class QWidget;

namespace autorun {

// Shows the burner for folder with the disc label, modally; false (nothing shown) when the
// burning engine cannot start.
bool BurnDisc(const std::string &folder, const std::string &label, QWidget *parent);

}  // namespace autorun
