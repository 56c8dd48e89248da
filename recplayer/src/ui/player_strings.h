// The record player's string table: its user-interface texts by id, in English and Simplified
// Chinese (every other language of the player reads the English text of an id it lacks).
//
// Threads: the language is chosen once on the UI thread before any window exists; the texts may be
// read from any thread afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace recplayer::ui {

inline constexpr uint32_t kStrAllChannels = 211;      // the channel filter's first item
inline constexpr uint32_t kStrChannelPrefix = 212;    // the filter's items "%s%02d"
inline constexpr uint32_t kStrInfoTitle = 214;
inline constexpr uint32_t kStrAlreadyRunning = 223;
inline constexpr uint32_t kStrColumnIndex = 225, kStrColumnStart = 226, kStrColumnFile = 228, kStrColumnChannel = 229;

// The languages the player has resources for keep their own id (2052, 1028, 1041, 1042, 1049);
// every other system locale gets English (1033).
uint32_t ChoosePlayerLanguage(uint32_t systemLocaleId);
void SetPlayerLanguage(uint32_t language);
uint32_t PlayerLanguage();

// The text of id in the player's language, else its English text, else empty.
std::string PlayerString(uint32_t id);

}  // namespace recplayer::ui
