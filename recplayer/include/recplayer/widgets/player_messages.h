// Message numbers the record player's widgets post to its main window (plat::ui::PostMessage to
// the window's message port). lParam is always the sending widget.
#pragma once

#include <cstdint>

namespace recplayer {

// The time bar's channel selection changed: wParam 1, or the new "All CH" state.
inline constexpr uint32_t WM_PLAYER_SYNC_ENABLE = 1131;
// The user placed the time bar's cursor: restart the playing channels at the cursor time.
inline constexpr uint32_t WM_PLAYER_RESTART_AT_CURSOR = 1231;
// A right click on the time bar: show the list menu.
inline constexpr uint32_t WM_PLAYER_LIST_MENU = 1232;
// Posted by the time bar's query thread when a day's records are in the hour buckets (wParam 1).
inline constexpr uint32_t WM_PLAYER_DAY_LOADED = 1233;

}  // namespace recplayer
