/*
 * Maps each object kind number to a fixed table entry and builds the control for that kind.
 * MakeControl first tries a maker registered with SetControlMaker, then the panel and each family
 * factory in turn. If none builds it, it falls back to a placeholder that logs and throws on any
 * stream access. SaveToStream and LoadFromStream frame every control's class block with the
 * version from its kind's entry, and report a StreamError with that entry's write or read error
 * number.
 */
#include "autorun/object_kinds.h"

#include <cerrno>

#include "autorun/container_controls.h"
#include "autorun/figure_controls.h"
#include "autorun/input_controls.h"
#include "autorun/list_controls.h"
#include "autorun/media_controls.h"
#include "autorun/messages.h"
#include "autorun/panel_control.h"
#include "autorun/text_controls.h"
#include "autorun/web_controls.h"
#include "platform/debug_output.h"

namespace autorun {
namespace {

// Looked up by position, so an entry's index is its kind number.
constexpr ObjectKindInfo kKinds[kObjectKindCount] = {
    {"Panel", 0, 5477, 5478, true, true},
    {"TabNotebook", 0, 5473, 5474, true, true},
    {"TabSheet", 0, 5471, 5472, true, true},
    {"GroupBox", 0, 5469, 5470, true, true},
    {"ScrollBox", 0, 5417, 5418, true, true},
    {"Splitter", 0, 5467, 5468, false, false},
    {"Button", 0, 5465, 5466, true, false},
    {"ImageButton", 0, 5463, 5464, false, false},
    {"Image", 1, 5461, 5462, false, false},
    {"SimpleText", 1, 5459, 5460, false, false},
    {"ScrollText", 0, 5421, 5422, false, false},
    {"Link", 0, 5419, 5420, false, false},
    {"Label", 0, 5415, 5416, false, false},
    {"Text", 0, 5413, 5414, false, false},
    {"Shape", 0, 5411, 5412, false, false},
    {"Balloon", 0, 5409, 5410, false, false},
    {"Note", 0, 5407, 5408, false, false},
    {"ListBox", 0, 5439, 5440, true, false},
    {"DropDownList", 0, 5441, 5442, true, false},
    {"ListView", 0, 5447, 5448, true, false},
    {"TreeView", 0, 5451, 5452, true, false},
    {"ShellListView", 0, 5403, 5404, true, false},
    {"ShellTreeView", 0, 5405, 5406, true, false},
    {"TextBox", 0, 5435, 5436, true, false},
    {"RichText", 0, 5433, 5434, true, false},
    {"Browser", 0, 5431, 5432, true, false},
    {"MediaPlayer", 0, 5429, 5430, true, false},
    {"FlashPlayer", 0, 5427, 5428, true, false},
    {"SlideShow", 0, 5425, 5426, true, false},
    {"Edit", 0, 5457, 5458, true, false},
    {"CheckBox", 0, 5455, 5456, true, false},
    {"RadioButton", 0, 5453, 5454, true, false},
    {"UserPassword", 0, 5401, 5402, true, false},
    {"Bevel", 0, 5479, 5480, false, false},
    {"FadeButton", 0, 5481, 5482, false, false},
    {"PDFReader", 0, 0, 0, true, false},
};

// An empty slot means no maker is registered, so MakeControl uses its built-in choices for that
// kind.
ControlMaker gMakers[kObjectKindCount] = {};

}  // namespace

// Out-of-range ids give null rather than reading past the table.
const ObjectKindInfo *KindInfo(int id) { return id >= 0 && id < kObjectKindCount ? &kKinds[id] : nullptr; }

std::string ObjectTypeName(int id) {
  const ObjectKindInfo *info = KindInfo(id);
  return info ? info->name : "Unknow";
}

// Kind-specific defaults on top of the base control's: a Balloon starts with a 40 by 40 minimum
// size, and a Splitter aligns left with the horizontal split cursor.
ObjectControl::ObjectControl(uint8_t kind) : kind_(kind) {
  if (kind == kBalloon) minWidth = minHeight = 40;
  if (kind == kTabSheet) minWidth = minHeight = 0;
  if (kind == kSplitter) {
    align = 3;  // left
    cursor = kCrHSplit;
  }
  if (kind == kTextBox || kind == kRichText) cursor = kCrIBeam;
}

bool ObjectControl::SaveToStream(Stream *stream) {
  if (!stream) return false;
  const ObjectKindInfo *info = KindInfo(kind_);
  try {
    stream->WriteI32(info->version);
    return WriteBlock(*stream);
  } catch (const StreamError &) {
    ShowLastError(info->writeError);
    return false;
  }
}

bool ObjectControl::LoadFromStream(Stream *stream) {
  if (!stream) return false;
  const ObjectKindInfo *info = KindInfo(kind_);
  try {
    // A negative version, or one newer than this kind's table entry, counts as bad data rather
    // than a stream failure, so the data error message is shown instead of a system error.
    int32_t version = stream->ReadI32();
    if (version < 0 || version > info->version) {
      ShowDataError();
      return false;
    }
    return ReadBlock(*stream, version);
  } catch (const StreamError &) {
    ShowLastError(info->readError);
    return false;
  }
}

// Kinds past the table are ignored; registering an empty maker returns that kind to the built-in
// choices.
void SetControlMaker(uint8_t kind, ControlMaker maker) {
  if (kind < kObjectKindCount) gMakers[kind] = maker;
}

std::unique_ptr<ObjectControl> MakeControl(uint8_t kind) {
  if (kind >= kObjectKindCount) return nullptr;
  // A registered maker takes precedence over every built-in choice for its kind.
  if (gMakers[kind]) return gMakers[kind](kind);
  if (kind == kPanel) return std::make_unique<PanelControl>();
  // Each family factory returns null for kinds it does not build, so the first non-null result is
  // used.
  if (auto container = MakeContainerControl(kind)) return container;
  if (auto text = MakeTextControl(kind)) return text;
  if (auto figure = MakeFigureControl(kind)) return figure;
  if (auto list = MakeListControl(kind)) return list;
  if (auto input = MakeInputControl(kind)) return input;
  if (auto media = MakeMediaControl(kind)) return media;
  if (auto web = MakeWebControl(kind)) return web;
  // Kinds that no factory builds still get a control, so the object tree stays complete; only
  // their stream access fails.
  return std::make_unique<PlaceholderControl>(kind);
}

PlaceholderControl::PlaceholderControl(uint8_t kind) : ObjectControl(kind) {
  plat::DebugOutput("autorun: the " + ObjectTypeName(kind) + " control is not built yet; a placeholder stands in");
}

bool PlaceholderControl::WriteBlock(Stream &) {
  plat::DebugOutput("autorun: cannot write the class block of a " + ObjectTypeName(kind()) + ": its control is not built yet");
  // SaveToStream and LoadFromStream catch this throw and report it with the kind's write or read
  // error number.
  throw StreamError(ENOSYS, "class block not built");
}

bool PlaceholderControl::ReadBlock(Stream &, int32_t) {
  plat::DebugOutput("autorun: cannot read the class block of a " + ObjectTypeName(kind()) + ": its control is not built yet");
  throw StreamError(ENOSYS, "class block not built");
}

}  // namespace autorun
