/*
 * Looks up UI texts by numeric id in compiled-in per-language tables, which are indexed once into
 * a map keyed by (language, id). LoadResString tries the current UI language first, then English,
 * then returns an empty string. The UI language is the one given to SetUiLanguage or, while none
 * is set, the system default locale.
 */
#include "station/core/string_table.h"

#include <atomic>
#include <map>
#include <utility>

#include "station/core/station_helpers.h"
#include "string_tables.h"

namespace station {
namespace {

constexpr uint32_t kLanguageUnset = 0;
std::atomic<uint32_t> g_uiLanguage{kLanguageUnset};

// (language, id) -> text, built once from the tables.
const std::map<std::pair<uint32_t, uint32_t>, const char *> &Index() {
  // Built on the first call. If a language lists an id twice, emplace keeps the first text.
  static const auto index = [] {
    std::map<std::pair<uint32_t, uint32_t>, const char *> map;
    for (const StringTable &table : StringTables())
      for (const StringEntry &entry : table.entries) map.emplace(std::make_pair(table.language, entry.id), entry.text);
    return map;
  }();
  return index;
}

const char *Find(uint32_t language, uint32_t id) {
  const auto &index = Index();
  auto it = index.find({language, id});
  return it == index.end() ? nullptr : it->second;
}

}  // namespace

std::span<const StringTable> StringTables() {
  static const StringTable tables[] = {
      {kLangEnglish, EnglishStrings()},
      {kLangSimplifiedChinese, SimplifiedChineseStrings()},
  };
  return tables;
}

uint32_t UiLanguage() {
  const uint32_t language = g_uiLanguage.load(std::memory_order_relaxed);
  // Zero means no language was set, so the system locale is used instead.
  return language != kLanguageUnset ? language : SystemDefaultLocaleId();
}

void SetUiLanguage(uint32_t language) { g_uiLanguage.store(language, std::memory_order_relaxed); }

std::string LoadResString(uint32_t id) {
  const char *text = Find(UiLanguage(), id);
  if (!text) text = Find(kLangEnglish, id);
  return text ? text : "";
}

}  // namespace station
