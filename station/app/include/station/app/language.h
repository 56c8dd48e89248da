// The station's user-interface language, chosen at start from the marker file "win2k.dll", the
// system locale and the force-English setting.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>

namespace station::app {

// UI language numbers the station keeps (0 Simplified Chinese, 1 English, 2 Korean, 3 Japanese,
// 4 Traditional Chinese, 5 Russian).
enum UiLanguageIndex { kUiChinese = 0, kUiEnglish = 1, kUiKorean = 2, kUiJapanese = 3, kUiTaiwan = 4, kUiRussian = 5 };

struct LanguageChoice {
  int index = kUiEnglish;         // kept in StationGlobals
  uint32_t textLanguage = 1033;   // the language of the string tables (LoadResString)
};

// The marker makes it Simplified Chinese whatever else says; otherwise the locale id decides
// (2052, 1042, 1041, 1028, 1049; anything else English), and the force-English setting then makes
// the texts English.
LanguageChoice ChooseLanguage(bool win2kMarker, uint32_t systemLocaleId, bool forceEnglish);

// The user guide (an HTML page) for a UI language, relative to the program folder: Simplified
// Chinese, Korean and Traditional Chinese have their own names; every other language reads the
// English one.
inline constexpr const char *kEnglishHelpFile = "help/help_en.html";
const char *HelpFileName(int uiLanguage);
// The guide the help button opens: the language's own when it is shipped in programFolder, else
// the English one.
std::string HelpFilePath(const std::string &programFolder, int uiLanguage);

}  // namespace station::app
