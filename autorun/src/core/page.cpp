/*
 * Reads, writes, resets and positions a page: its window settings, menu, status bar and a root
 * panel object that holds the page's object tree. LoadPageFromStream and SavePageToStream walk the
 * same field order, so a change to one must be mirrored in the other. LoadPageRecord and StorePage
 * move a page to and from a FormData record, which holds either an in-memory stream or an offset
 * into the project file. ApplyPagePosition and the fade functions update the page's place, size
 * and opacity fields.
 */
#include "autorun/page.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "autorun/globals.h"
#include "autorun/messages.h"
#include "autorun/panel_control.h"
#include "autorun/project.h"
#include "platform/clock.h"

namespace autorun {
namespace {

// Null when the root object has no control or its control is not a panel.
PanelControl *RootPanel(PageForm &page) { return dynamic_cast<PanelControl *>(page.rootObject.control.get()); }

// Alpha percent as window opacity 0 to 255; a stored alpha outside 0 to 100 is held to that range
// instead of overflowing.
int OpacityOf(int32_t alpha) {
  // For example, alpha 50 gives 12750 / 100 = 127, and a stored 150 gives 382, which is held to
  // 255.
  const int64_t value = int64_t{alpha} * 255 / 100;
  return static_cast<int>(std::clamp<int64_t>(value, 0, 255));
}

// The root object's control fills the client area.
constexpr uint8_t kAlignClient = 5;

}  // namespace

// The root panel control is created at once, so RootPanel finds a panel before any page data is
// loaded.
PageForm::PageForm() {
  rootObject.objectType = kPanel;
  rootObject.name = "PagePanel";
  rootObject.align = kAlignClient;
  CreateObjectControl(rootObject, nullptr, this, nullptr);
  statusBarFont = Globals().defaultFont;
}

// Mode 1 reads every field but keeps the page's frame, form style, transparency, close actions,
// menu and placement. Any mode other than 0 keeps the current alpha and fade settings and leaves
// opacity alone. Only mode 0 rebuilds the menu.
bool LoadPageFromStream(PageForm &page, Stream *stream, int mode) {
  if (!stream) return false;
  return Reported(kErrReadPage, [&] {
    // The leading value must be 0, matching what SavePageToStream writes; anything else is bad
    // data.
    if (stream->ReadI32() != 0) {
      ShowDataError();
      return false;
    }
    if (!ReadStreamStr(stream, page.caption)) return false;
    uint8_t borderIcons = stream->ReadU8(), borderStyle = stream->ReadU8();
    if (mode != 1) {
      page.borderIcons = borderIcons;
      page.borderStyle = borderStyle;
    }
    page.positionBy = stream->ReadU8();
    page.positionMargin = stream->ReadI32();
    page.position = stream->ReadU8();
    page.pageWindowState = stream->ReadU8();
    uint8_t formStyle = stream->ReadU8();
    bool transparent = stream->ReadBool();
    Color transparentValue = stream->ReadI32();
    if (mode != 1) {
      page.formStyle = formStyle;
      page.transparentColor = transparent;
      page.transparentColorValue = transparentValue;
    }
    // The current fade settings are saved first because the stream values must still be read to
    // move past them; non-zero modes put them back afterwards.
    const int32_t alpha = page.alpha, fadeIn = page.fadeInStep, fadeOut = page.fadeOutStep;
    const bool fade = page.fade;
    page.alpha = stream->ReadI32();
    page.fade = stream->ReadBool();
    page.fadeInStep = stream->ReadI32();
    page.fadeOutStep = stream->ReadI32();
    if (mode != 0) {
      page.alpha = alpha;
      page.fade = fade;
      page.fadeInStep = fadeIn;
      page.fadeOutStep = fadeOut;
    }
    if (!ReadStreamPicture(stream, &page.icon)) return false;
    if (!ReadActions(stream, page.onShow)) return false;
    AuActions scratch;
    // Mode 1 still has to consume the close actions, so they go into a scratch list that is then
    // dropped.
    if (!ReadActions(stream, mode == 1 ? scratch : page.onClose)) return false;

    if (mode != 1) page.mainMenu.clear();
    // Mode 0 builds each item; other modes pass null, so each item is read and discarded and the
    // stream stays aligned.
    int32_t items = ReadRecordCount(*stream);
    for (int32_t i = 0; i < items; ++i) {
      if (mode == 0) {
        page.mainMenu.push_back(std::make_unique<MenuItem>());
        if (!ReadMenuItem(stream, page.mainMenu.back().get())) return false;
      } else if (!ReadMenuItem(stream, nullptr)) {
        return false;
      }
    }

    page.statusBarHeight = stream->ReadI32();
    if (!ReadStreamFont(stream, &page.statusBarFont)) return false;
    page.statusPanels.clear();
    int32_t panels = ReadRecordCount(*stream);
    for (int32_t i = 0; i < panels; ++i) {
      page.statusPanels.emplace_back();
      if (!ReadStatusPanel(stream, page.statusPanels.back())) return false;
    }
    // The status bar shows only when at least one panel was read.
    page.statusBarVisible = !page.statusPanels.empty();

    int32_t pageLeft = stream->ReadI32(), pageTop = stream->ReadI32();
    int32_t width = stream->ReadI32(), height = stream->ReadI32();
    if (mode != 1) {
      page.pageLeft = pageLeft;
      page.pageTop = pageTop;
      page.width = width;
      page.height = height;
    }

    while (!page.rootObject.children.empty()) page.rootObject.children.pop_back();
    PanelControl *panel = RootPanel(page);
    // The grid flag is not taken from the stream: it is captured from the old root panel here and
    // restored on the loaded one below.
    bool grid = panel && panel->back.showGrid;
    if (!ReadAuObject(stream, page.rootObject, nullptr, true, &page)) return false;
    // The stored alignment is overridden so the root control always fills the client area.
    page.rootObject.control->align = kAlignClient;
    if (PanelControl *loaded = RootPanel(page)) loaded->back.showGrid = grid;

    if (mode == 0) {
      // A fading page starts fully transparent and reaches its alpha in FadeInWindow; otherwise it
      // shows at its alpha at once, layered only when alpha is not 100.
      page.opacity = page.fade ? 0 : OpacityOf(page.alpha);
      page.layered = page.fade || page.alpha != 100;
    }
    // Placement on a screen, the window icon, and the tree and shell-view links are the page
    // window's part when it shows the page.
    return true;
  });
}

bool SavePageToStream(PageForm &page, Stream *stream) {
  if (!stream) return false;
  return Reported(kErrWritePage, [&] {
    stream->WriteI32(0);
    if (!WriteStreamStr(stream, page.caption)) return false;
    stream->WriteU8(page.borderIcons);
    stream->WriteU8(page.borderStyle);
    stream->WriteU8(page.positionBy);
    stream->WriteI32(page.positionMargin);
    stream->WriteU8(page.position);
    stream->WriteU8(page.pageWindowState);
    stream->WriteU8(page.formStyle);
    stream->WriteBool(page.transparentColor);
    stream->WriteI32(page.transparentColorValue);
    stream->WriteI32(page.alpha);
    stream->WriteBool(page.fade);
    stream->WriteI32(page.fadeInStep);
    stream->WriteI32(page.fadeOutStep);
    if (!WriteStreamPicture(stream, &page.icon)) return false;
    if (!WriteActions(stream, page.onShow) || !WriteActions(stream, page.onClose)) return false;
    stream->WriteI32(static_cast<int32_t>(page.mainMenu.size()));
    for (const auto &item : page.mainMenu)
      if (!WriteMenuItem(stream, *item)) return false;
    stream->WriteI32(page.statusBarHeight);
    if (!WriteStreamFont(stream, &page.statusBarFont)) return false;
    stream->WriteI32(static_cast<int32_t>(page.statusPanels.size()));
    for (const auto &panel : page.statusPanels)
      if (!WriteStatusPanel(stream, panel)) return false;
    stream->WriteI32(page.pageLeft);
    stream->WriteI32(page.pageTop);
    stream->WriteI32(page.width);
    stream->WriteI32(page.height);
    // The root object goes last, as in LoadPageFromStream, and its result is the result of the
    // whole write.
    return WriteAuObject(stream, page.rootObject);
  });
}

bool LoadPageFromFile(PageForm &page, int64_t offset, int mode) {
  const std::string path = ProjectFilePath();
  try {
    FileStream file(path, FileStream::Mode::Read);
    // An offset outside the file becomes a StreamError, so it gets the same path error message as
    // a failed open or read.
    if (offset < 0 || static_cast<uint64_t>(offset) > file.Size()) throw StreamError(kShortReadError, "seek past end");
    file.Seek(static_cast<uint64_t>(offset));
    return LoadPageFromStream(page, &file, mode);
  } catch (const StreamError &) {
    ShowPathError(kErrLoadPageFile, path);
    return false;
  }
}

bool LoadPageRecord(FormData &record, PageForm &page, int mode) {
  bool ok;
  if (record.stream) {
    // The in-memory copy is rewound because it may have been read or written before; it takes
    // precedence over the file offset.
    record.stream->Seek(0);
    ok = LoadPageFromStream(page, record.stream.get(), mode);
  } else {
    ok = LoadPageFromFile(page, record.offset, mode);
  }
  if (ok) page.pageModified = false;
  return ok;
}

bool StorePage(PageForm &page, FormData &record) {
  // Object info and the memory stream are created on the first store and reused later; the stream
  // is cleared so that an older, longer page leaves no tail.
  if (!record.objectInfo) record.objectInfo = std::make_unique<ObjectInfo>();
  BuildObjectInfo(page.rootObject, *record.objectInfo);
  if (!record.stream) record.stream = std::make_unique<MemoryStream>();
  record.stream->Clear();
  if (!SavePageToStream(page, record.stream.get())) return false;
  page.pageModified = false;
  return true;
}

// Defaults for a new page: a 696 by 480 window centred on the screen that fades in to full alpha,
// with an empty menu and no status bar.
void ResetPage(PageForm &page, const std::string &caption) {
  page.caption = caption;
  page.icon.Clear();
  page.borderIcons = 7;
  page.borderStyle = 2;
  page.pageLeft = page.pageTop = 0;
  page.width = 696;
  page.height = 480;
  page.positionBy = 0;
  page.positionMargin = 0;
  page.position = 1;
  page.pageWindowState = 0;
  page.windowState = 0;
  page.formStyle = 0;
  page.transparentColor = false;
  page.transparentColorValue = 0;
  page.alpha = 100;
  page.fade = true;
  page.fadeInStep = page.fadeOutStep = 10;
  ClearActions(page.onShow);
  ClearActions(page.onClose);
  page.mainMenu.clear();
  page.statusPanels.clear();
  page.statusBarHeight = 19;
  page.statusBarVisible = false;

  AuObject &root = page.rootObject;
  root.name.clear();
  root.objectType = kPanel;
  root.enabled = root.visible = true;
  root.align = kAlignClient;
  root.cursor = 0;
  root.hint.clear();
  root.left = root.top = 0;
  root.width = root.height = 100;
  root.popupMenu.reset();
  root.selected = false;
  while (!root.children.empty()) root.children.pop_back();
  for (AuActions *list : root.ActionLists) ClearActions(*list);
  // The root panel is created only when it is missing, so an existing panel keeps its identity and
  // only its settings are reset.
  if (!RootPanel(page)) CreateObjectControl(root, nullptr, &page, nullptr);
  PanelControl *panel = RootPanel(page);
  panel->color = kClBtnFace;
  panel->borderStyle = 0;
  panel->font = Globals().defaultFont;
  // As in LoadPageFromStream, the grid flag survives the reset of the panel's background settings.
  const bool grid = panel->back.showGrid;
  panel->back = PanelBack{};
  panel->back.showGrid = grid;
  panel->back.caption.clear();
  panel->back.border = 0;
  page.statusBarFont = panel->font;
}

void ApplyPagePosition(PageForm &page, const ScreenAreas &areas) {
  // Worked in 64 bits and held to the 32-bit range: margins and positions come from the data file.
  const Rect &r = page.positionBy == 1 ? areas.workArea : page.positionBy == 2 ? areas.desktop : areas.screen;
  const int64_t m = page.positionMargin, w = page.width, h = page.height;
  const int64_t left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  // For example, a 1920-wide screen at left 0 and a 696-wide page give centreX = (1920 - 696) / 2
  // = 612.
  const int64_t centreX = left + (r.Width() - w) / 2, centreY = top + (r.Height() - h) / 2;
  std::optional<int64_t> x, y, newWidth, newHeight;
  // Positions 6 to 9 also stretch the page: 6 and 8 to the area's height less both margins, 7 and
  // 9 to its width. Unknown positions leave place and size unchanged.
  switch (page.position) {
    case 0: x = left + m + page.pageLeft; y = top + m + page.pageTop; break;
    case 1: x = centreX; y = centreY; break;
    case 2: x = left + m; y = centreY; break;
    case 3: x = centreX; y = top + m; break;
    case 4: x = right - w - m; y = centreY; break;
    case 5: x = centreX; y = bottom - h - m; break;
    case 6: x = left + m; y = top + m; newHeight = int64_t{r.Height()} - 2 * m; break;
    case 7: x = left + m; y = top + m; newWidth = int64_t{r.Width()} - 2 * m; break;
    case 8: x = right - w - m; y = top + m; newHeight = int64_t{r.Height()} - 2 * m; break;
    case 9: x = left + m; y = bottom - h - m; newWidth = int64_t{r.Width()} - 2 * m; break;
    case 10: x = left + m; y = top + m; break;
    case 11: x = right - w - m; y = top + m; break;
    case 12: x = right - w - m; y = bottom - h - m; break;
    case 13: x = left + m; y = bottom - h - m; break;
    default: break;
  }
  auto held = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  if (x) page.left = held(*x);
  if (y) page.top = held(*y);
  if (newWidth) page.width = held(*newWidth);
  if (newHeight) page.height = held(*newHeight);
  page.windowState = page.pageWindowState;
}

namespace {

// A fade step as opacity, at least 1; worked in 64 bits since the percent comes from the data file.
int64_t OpacityStep(int32_t percent) { return std::max<int64_t>(int64_t{percent} * 255 / 100, 1); }

// Records the opacity on the page and passes it on only when a callback was given, so a fade still
// tracks opacity without a window.
void SetOpacity(PageForm &page, const std::function<void(int)> &setOpacity, int64_t value) {
  page.opacity = static_cast<int>(value);
  if (setOpacity) setOpacity(page.opacity);
}

}  // namespace

// With alpha 100 and step 10 the step is 25, so opacity goes 0, 25, ... 250, each followed by
// Sleep(25). Then 275 passes the 255 limit and the loop ends by setting exactly 255.
void FadeInWindow(PageForm &page, const std::function<void(int)> &setOpacity) {
  if (!page.fade) return;
  auto set = [&](int64_t value) { SetOpacity(page, setOpacity, value); };
  page.layered = true;
  set(0);
  const int64_t target = OpacityOf(page.alpha), step = OpacityStep(page.fadeInStep);
  for (int64_t value = 0; value < 255; value += step) {
    // Stops early for a lower alpha: for alpha 50 the target is 127, so 125 is the last step
    // before the final set.
    if (value >= target) break;
    set(value);
    plat::Sleep(25);
  }
  set(target);
}

// Starts from the page's current opacity; from 255 with step 25 it shows 255, 230, ... 5, then
// sets 0.
void FadeOutWindow(PageForm &page, const std::function<void(int)> &setOpacity) {
  if (!page.fade) return;
  auto set = [&](int64_t value) { SetOpacity(page, setOpacity, value); };
  page.layered = true;
  const int64_t step = OpacityStep(page.fadeOutStep);
  for (int64_t value = page.opacity; value > 0; value -= step) {
    set(value);
    plat::Sleep(25);
  }
  set(0);
}

}  // namespace autorun
