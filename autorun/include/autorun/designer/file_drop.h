// A file or folder of the designer's "Files" tab dropped on an object of the design surface: which
// objects take what, and what the drop does to each (an open action, an icon and a caption for the
// buttons and texts; the picture of an image or shape; the file or folder of the browser, players
// and readers). User-interface thread only.
#pragma once

#include <string>

class QMimeData;

namespace autorun {

struct AuObject;
class DesignerMainWindow;

// The drag data of the Files tab names a file or folder by its full path in this format.
inline constexpr const char *kProjectFileDragFormat = "application/x-cantiva-files-node";
// The path a drag carries; empty when it is no drag of the Files tab.
std::string DraggedProjectFile(const QMimeData *data);

// Whether an object (never the page's root) takes a dropped file, or a folder when folder is set.
bool AcceptsDroppedFile(const AuObject &object, const std::string &path, bool folder);

// Applies a dropped file or folder to an object of the loaded page, with the drop options of the
// Files tab. False when nothing changed (a refused or cancelled drop, a failed inspector commit).
bool ApplyDroppedFile(DesignerMainWindow &window, AuObject &object, const std::string &path);

}  // namespace autorun
