// The record player's string tables: the texts of its widgets by string id in the user-interface
// language (station::UiLanguage, set by the program at start), falling back to English.
// Compiled in (player_strings.cpp); any thread.
#pragma once

#include <QString>

#include <cstdint>

namespace recplayer {

inline constexpr uint32_t IDS_ALL_CHANNELS = 211;      // "All CH"
inline constexpr uint32_t IDS_CHANNEL_LABEL = 212;     // "CH", before the two-digit channel
inline constexpr uint32_t IDS_DAY_SUNDAY = 216;        // 216..222: the day names, Sunday first
inline constexpr uint32_t IDS_ALREADY_RUNNING = 223;   // "The application is already running"
inline constexpr uint32_t IDS_LIST_NUMBER = 225;       // "NUM"
inline constexpr uint32_t IDS_LIST_START = 226;        // "Start date"
inline constexpr uint32_t IDS_LIST_FILE = 228;         // "Video files"
inline constexpr uint32_t IDS_LIST_CHANNEL = 229;      // "CH"
inline constexpr uint32_t IDS_SEARCHING = 232;         // "Record file search, please wait ..."
inline constexpr uint32_t IDS_PLAY_SPEED = 248;       // "Play speed", before the speed of a pane
inline constexpr uint32_t IDS_QUICK_PLAY = 249;       // "X Quick Play", after a faster step
inline constexpr uint32_t IDS_SLOW_PLAY = 250;        // "X Slow Play", after a slower step
inline constexpr uint32_t IDS_NORMAL_PLAY = 251;      // "Normal Play"
inline constexpr uint32_t IDS_BACK_1X = 252;          // 252..254: the reverse steps of 10, 20, 30 frames
inline constexpr uint32_t IDS_BACK_2X = 253;
inline constexpr uint32_t IDS_BACK_4X = 254;
inline constexpr uint32_t IDS_REPLACE_FILE = 260;     // "%1 exists already. Replace it?" (Save As)
inline constexpr uint32_t ID_FILE_LIST_SAVE_AS = 32798;  // the file list's "Save As" menu item

// The text of id in the user-interface language, else English, else empty.
QString LoadPlayerString(uint32_t id);

}  // namespace recplayer
