/*
 * Picks the UI and text languages from the system locale, and finds the help file for a UI
 * language, falling back to the English help when the localised file is missing.
 */
#include "station/app/language.h"

#include <filesystem>

#include "station/core/string_table.h"

namespace station::app {

LanguageChoice ChooseLanguage(bool win2kMarker, uint32_t systemLocaleId, bool forceEnglish) {
  // The marker overrides everything, including forceEnglish.
  if (win2kMarker) return {kUiChinese, kLangSimplifiedChinese};
  LanguageChoice choice;
  switch (systemLocaleId) {
    case kLangSimplifiedChinese: choice = {kUiChinese, kLangSimplifiedChinese}; break;
    case kLangKorean: choice = {kUiKorean, kLangKorean}; break;
    case kLangJapanese: choice = {kUiJapanese, kLangJapanese}; break;
    case kLangTraditionalChinese: choice = {kUiTaiwan, kLangTraditionalChinese}; break;
    case kLangRussian: choice = {kUiRussian, kLangRussian}; break;
    default: choice = {kUiEnglish, kLangEnglish}; break;
  }
  // Only the text language changes here. A Korean locale with forceEnglish gives {kUiKorean,
  // kLangEnglish}.
  if (forceEnglish) choice.textLanguage = kLangEnglish;
  return choice;
}

const char *HelpFileName(int uiLanguage) {
  switch (uiLanguage) {
    case kUiChinese: return "help/help.html";
    case kUiKorean: return "help/help_korea.html";
    case kUiTaiwan: return "help/help_tw.html";
    // Japanese, Russian and English UIs all share the English help.
    default: return kEnglishHelpFile;
  }
}

std::string HelpFilePath(const std::string &programFolder, int uiLanguage) {
  const std::string own = programFolder + "/" + HelpFileName(uiLanguage);
  std::error_code error;
  // With the error_code overload, a failed check counts as a missing file. The English path
  // returned then is not checked itself.
  if (std::filesystem::exists(own, error)) return own;
  return programFolder + "/" + kEnglishHelpFile;
}

}  // namespace station::app
