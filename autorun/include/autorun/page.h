// A page of a menu as one page body: the settings a page window keeps besides its controls
// (caption, frame, placement, transparency and fading, icon, OnShow and OnClose, menu bar, status
// bar) and the object tree under one root Panel. The page window of the user-interface layer owns
// one PageForm and shows it; everything here is data and runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "autorun/records.h"

namespace autorun {

struct FormData;

struct PageForm {
  PageForm();  // FormCreate: the root object, a Panel named "PagePanel", aligned to the client

  std::string caption;
  uint8_t borderIcons = 7;   // bit 0 system menu, 1 minimise, 2 maximise, 3 help
  uint8_t borderStyle = 2;   // 0 none, 1 single, 2 sizeable, 3 dialog, 4 tool window, 5 sizeable tool window
  uint8_t positionBy = 0;    // 0 screen, 1 work area, 2 desktop
  int32_t positionMargin = 0;
  uint8_t position = 1;      // placement 0 to 13
  uint8_t pageWindowState = 0;
  uint8_t formStyle = 0;     // 0 normal, 3 stay on top
  bool transparentColor = false;
  Color transparentColorValue = 0;
  int32_t alpha = 100;
  bool fade = true;
  int32_t fadeInStep = 10, fadeOutStep = 10;
  Picture icon;
  AuActions onShow, onClose;
  MenuItems mainMenu;
  int32_t statusBarHeight = 19;
  Font statusBarFont;
  std::vector<StatusPanel> statusPanels;
  bool statusBarVisible = false;
  int32_t pageLeft = 0, pageTop = 0;
  // The window's own bounds and state.
  int32_t left = 0, top = 0, width = 696, height = 480;
  uint8_t windowState = 0;
  int opacity = 255;      // 0 to 255
  bool layered = false;   // layered opacity on
  AuObject rootObject;
  bool pageModified = false;  // designer: the live page differs from its stored body
};

enum PageError { kErrLoadPageFile = 102, kErrReadPage = 5524, kErrWritePage = 5525 };

// Mode 0 loads the whole page; mode 1 shows another page inside a window that keeps its frame,
// transparency, fade settings, OnClose, menu bar, position and size.
bool LoadPageFromStream(PageForm &page, Stream *stream, int mode);
bool SavePageToStream(PageForm &page, Stream *stream);
// Reads the body at offset of the data file (ProjectFilePath()).
bool LoadPageFromFile(PageForm &page, int64_t offset, int mode);
// From the page's memory stream when it has one, else from the data file at its offset.
bool LoadPageRecord(FormData &record, PageForm &page, int mode);
// Writes the live page into the record's memory stream and rebuilds its object-name tree.
bool StorePage(PageForm &page, FormData &record);
// The settings of a new page.
void ResetPage(PageForm &page, const std::string &caption);

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int64_t Width() const { return int64_t{right} - left; }
  int64_t Height() const { return int64_t{bottom} - top; }
};
struct ScreenAreas {
  Rect screen, workArea, desktop;
};
// Places the window by Position within the PositionBy area and applies PageWindowState.
void ApplyPagePosition(PageForm &page, const ScreenAreas &areas);

// The window fades, each only when the page's Fade is on; both block the calling thread, waiting
// 25 ms between steps on the process clock. setOpacity gets each opacity (0-255) as it is set.
// Fading in starts from 0 and rises by FadeInStep x 255 / 100 (at least 1) until the page's
// Alpha x 255 / 100; fading out falls from the present opacity by FadeOutStep x 255 / 100.
void FadeInWindow(PageForm &page, const std::function<void(int)> &setOpacity);
void FadeOutWindow(PageForm &page, const std::function<void(int)> &setOpacity);

}  // namespace autorun
