/*
 * Keeps the player's texts in a fixed table and one atomic language that every thread shares.
 * PlayerString scans the table for the id and returns the Chinese text only while the language is
 * 2052 and the entry has one; otherwise it returns the English text.
 */
#include "player_strings.h"

#include <atomic>

namespace recplayer::ui {

namespace {

constexpr uint32_t kEnglish = 1033, kSimplifiedChinese = 2052;

struct Entry {
  uint32_t id;
  const char *english;
  const char *chinese;  // null: the English text
};

constexpr Entry kEntries[] = {
    {kStrAllChannels, "All CH", "所有通道"},
    {kStrChannelPrefix, "CH", "通道"},
    {kStrInfoTitle, "Info", "提示"},
    {215, "The current system color depth of 16bit, in order to get the best video effects, adjust the color depth is 32bit",
     "当前系统颜色深度为16位，为了获得最好的视频效果，请调整颜色深度为32位"},
    {kStrAlreadyRunning, "The application is already running", "应用程序已经在运行"},
    {kStrColumnIndex, "NUM", nullptr},
    {kStrColumnStart, "Start date", nullptr},
    {kStrColumnFile, "Video files", nullptr},
    {kStrColumnChannel, "CH", nullptr},
};

std::atomic<uint32_t> g_language{kEnglish};

}  // namespace

uint32_t ChoosePlayerLanguage(uint32_t systemLocaleId) {
  switch (systemLocaleId) {
    case 2052:
    case 1028:
    case 1041:
    case 1042:
    // These five locales keep their own id, yet PlayerString shows English for every one of them
    // except 2052.
    case 1049: return systemLocaleId;
    default: return kEnglish;
  }
}

void SetPlayerLanguage(uint32_t language) { g_language = language; }
uint32_t PlayerLanguage() { return g_language; }

std::string PlayerString(uint32_t id) {
  // A linear scan, so the first entry with a matching id wins.
  for (const Entry &e : kEntries) {
    if (e.id != id) continue;
    if (g_language == kSimplifiedChinese && e.chinese) return e.chinese;
    return e.english;
  }
  return {};
}

}  // namespace recplayer::ui
