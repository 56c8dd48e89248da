// The property inspector's view of the designer's main window: the selected tree node, the live
// page, the modified flags, the surface's repaint and frame, and the tree's texts.
#pragma once

#include <memory>

#include "autorun/inspector/inspector.h"

namespace autorun {

class DesignerMainWindow;

// The host lives as long as the window that it reads, which owns it.
std::unique_ptr<InspectorHost> MakeInspectorHost(DesignerMainWindow &window);

}  // namespace autorun
