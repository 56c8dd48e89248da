// The record player's window messages (the numbers its parts post to the main window) and the
// control ids of its main window.
#pragma once

#include <cstdint>

#include "recplayer/widgets/player_messages.h"
#include "recplayer/widgets/player_window_link.h"

namespace recplayer::ui {

// Posted to the main window (with those of the widgets, recplayer/widgets/player_messages.h); see
// player_window.h for what each one does.
inline constexpr uint32_t WM_VIEW_CLICK = 1125;                // wParam pane, lParam the pane's handle
inline constexpr uint32_t WM_VIEW_DBLCLK = 1126;               // wParam pane
inline constexpr uint32_t WM_PLAYER_DATE_PICKED = 1127;        // wParam OleDateTime* (the receiver frees it)
inline constexpr uint32_t WM_PLAYER_DAY_RESET = 1129;          // no parameters
inline constexpr uint32_t WM_PLAYER_PANE_MENU = 1130;          // wParam pane
inline constexpr uint32_t WM_PLAYER_PLAY_ENTRY = 1132;         // wParam RecordRef* (the receiver frees it)
inline constexpr uint32_t WM_PLAYER_FILE_END = 1230;           // wParam port
inline constexpr uint32_t WM_PLAYER_SEEK_PERCENT = 1234;       // wParam percent
inline constexpr uint32_t WM_PLAYER_SNAPSHOT_READY = 1255;     // wParam pane
inline constexpr int kSecondTimerId = 1128;

using recplayer::RecordRef;
using recplayer::WM_PLAYER_DAY_LOADED;
using recplayer::WM_PLAYER_LIST_MENU;
using recplayer::WM_PLAYER_RESTART_AT_CURSOR;
using recplayer::WM_PLAYER_SYNC_ENABLE;

// The menu commands (the playback ones are SyncPlayback's).
namespace menu {
inline constexpr int kCapture = 32782, kPlay = 32776, kClose = 32780, kFileList = 32787;
inline constexpr int kNormalMode = 32826, kForcedRgb = 32827;
inline constexpr int kSlow1 = 32800, kSlow2 = 32801, kSlow4 = 32802, kSlow64 = 32820;
inline constexpr int kFast1 = 32805, kFast2 = 32804, kFast4 = 32803, kFast64 = 32821;
inline constexpr int kBack1 = 32811, kBack2 = 32812, kBack4 = 32813;
}  // namespace menu

namespace id {
inline constexpr int kExit = 1000;
inline constexpr int kSplit4 = 1002, kSplit9 = 1048, kSplit16 = 1049, kSplit36 = 1050;
inline constexpr int kPlay = 1051, kDateCaption = 1052, kClose = 1053;
inline constexpr int kSlow = 1054, kBack = 1055, kFullScreen = 1056, kPause = 1057, kStep = 1058, kFast = 1059;
inline constexpr int kTimeBar = 1060, kOpenFile = 1061, kMinimise = 1062;
inline constexpr int kYearBack = 1064, kMonthBack = 1065, kYearForward = 1066, kMonthForward = 1067;
inline constexpr int kHelp = 1069, kSnapshot = 1070, kAudioOn = 1071, kAudioOff = 1072, kVolume = 1073;
inline constexpr int kFileList = 1074, kTimeList = 1075, kSaveAs = 1076, kCut = 1077, kCutToEnd = 1078;
inline constexpr int kPlayAll = 1079, kStopAll = 1080;
inline constexpr int kFirstLabel = 1081, kLastToolLabel = 1093, kLastLabel = 1096;
inline constexpr int kRecordList = 1097, kPositionSlider = 1098, kDateSelect = 1099, kSearch = 1100;
inline constexpr int kSelectAll = 1101, kChannelFilter = 1102;
inline constexpr int kCurrentPaneCaption = 1103, kPlayedCaption = 1104, kFileTimeCaption = 1105, kSpeedCaption = 1106;
// Skin panels and edges.
inline constexpr int kPanelBackground = 1006, kPanelLogo = 1007, kTitleCaption = 1008, kPanelCalendar = 1010,
                     kPanelList = 1011, kPanelSide = 1012, kPanelTimeBarLeft = 1013;
inline constexpr int kTemplatePanels[] = {1001, 1003, 1006, 1007, 1008, 1010, 1011, 1012, 1013, 1014, 1063, 1068};
// The 36 panes in pane order (ascending control ids).
inline constexpr int kPaneIds[36] = {1004, 1005, 1009, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023,
                                     1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035,
                                     1036, 1037, 1038, 1039, 1040, 1041, 1042, 1043, 1044, 1045, 1046, 1047};
}  // namespace id

}  // namespace recplayer::ui
