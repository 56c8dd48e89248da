#include "station/app/language.h"

#include "station/core/string_table.h"

namespace station::app {

LanguageChoice ChooseLanguage(bool win2kMarker, uint32_t systemLocaleId, bool forceEnglish) {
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
  if (forceEnglish) choice.textLanguage = kLangEnglish;
  return choice;
}

const char *HelpFileName(int uiLanguage) {
  switch (uiLanguage) {
    case kUiChinese: return "help/help.chm";
    case kUiKorean: return "help/help_korea.chm";
    case kUiTaiwan: return "help/help_tw.chm";
    default: return "help/help_en.chm";
  }
}

}  // namespace station::app
