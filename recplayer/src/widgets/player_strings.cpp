/*
 * Maps string ids to UTF-8 texts for the record player's widgets. The table of the current UI
 * language is searched first and the English table second, and an id found in neither gives an
 * empty string. Each table is a fixed array that is scanned linearly.
 */
#include "recplayer/widgets/player_strings.h"

#include <span>

#include "station/core/string_table.h"

namespace recplayer {
namespace {

struct Text {
  uint32_t id;
  const char *text;  // UTF-8
};

// The fallback for every language. An id that is missing here and in the language's table becomes
// an empty QString.
constexpr Text kEnglish[] = {
    {IDS_ALL_CHANNELS, "All CH"},
    {IDS_CHANNEL_LABEL, "CH"},
    {216, "SUN"},
    {217, "MON"},
    {218, "TUE"},
    {219, "WED"},
    {220, "THU"},
    {221, "FRI"},
    {222, "SAT"},
    {IDS_ALREADY_RUNNING, "The application is already running"},
    {IDS_LIST_NUMBER, "NUM"},
    {IDS_LIST_START, "Start date"},
    {IDS_LIST_FILE, "Video files"},
    {IDS_LIST_CHANNEL, "CH"},
    {IDS_SEARCHING, "Record file search, please wait ..."},
    {IDS_PLAY_SPEED, "Play speed"},
    {IDS_QUICK_PLAY, "X Quick Play"},
    {IDS_SLOW_PLAY, "X Slow Play"},
    {IDS_NORMAL_PLAY, "Normal Play"},
    {IDS_BACK_1X, "1X Back"},
    {IDS_BACK_2X, "2X Back"},
    {IDS_BACK_4X, "4X Back"},
    {IDS_REPLACE_FILE, "%1 exists already in this folder. Replace it?"},
    {ID_FILE_LIST_SAVE_AS, "Save As"},
};

constexpr Text kSimplifiedChinese[] = {
    {IDS_ALL_CHANNELS, "全部通道"},
    {IDS_CHANNEL_LABEL, "通道"},
    {216, "日"},
    {217, "一"},
    {218, "二"},
    {219, "三"},
    {220, "四"},
    {221, "五"},
    {222, "六"},
    {IDS_ALREADY_RUNNING, "应用程序已经在运行"},
    {IDS_LIST_NUMBER, "序号"},
    {IDS_LIST_START, "开始时间"},
    {IDS_LIST_FILE, "录像文件"},
    {IDS_LIST_CHANNEL, "通道"},
    {IDS_SEARCHING, "正在搜索录像文件，请稍候 ..."},
    {IDS_PLAY_SPEED, "播放速率"},
    {IDS_QUICK_PLAY, "倍快放"},
    {IDS_SLOW_PLAY, "倍慢放"},
    {IDS_NORMAL_PLAY, "正常播放"},
    {IDS_BACK_1X, "1倍后退"},
    {IDS_BACK_2X, "2倍后退"},
    {IDS_BACK_4X, "4倍后退"},
    {ID_FILE_LIST_SAVE_AS, "另存为"},
    {IDS_REPLACE_FILE, "此文件夹中已有 %1，是否替换？"},
};

// The Japanese table names Sunday and numbers the other days.
constexpr Text kJapanese[] = {
    {216, "日"}, {217, "1"}, {218, "2"}, {219, "3"}, {220, "4"}, {221, "5"}, {222, "6"},
};

// Returns the first entry with that id, and nullptr when nothing matches or the table is empty.
const char *Find(std::span<const Text> table, uint32_t id) {
  for (const Text &entry : table)
    if (entry.id == id) return entry.text;
  return nullptr;
}

// Any other language gets an empty span, so the lookup goes straight on to kEnglish.
std::span<const Text> TableOf(uint32_t language) {
  switch (language) {
    case station::kLangSimplifiedChinese:
      return kSimplifiedChinese;
    case station::kLangJapanese:
      return kJapanese;
    default:
      return {};
  }
}

}  // namespace

QString LoadPlayerString(uint32_t id) {
  const char *text = Find(TableOf(station::UiLanguage()), id);
  // The Japanese table's missing ids also end up here, so those texts appear in English.
  if (!text) text = Find(kEnglish, id);
  return text ? QString::fromUtf8(text) : QString();
}

}  // namespace recplayer
