// The station's string tables: user-visible texts by id, one table per user-interface language.
// The tables are compiled in (string_table_*.cpp, one file per language) and never change at run
// time; a language without an entry for an id falls back to its English entry.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace station {

// Language ids of the tables (Windows language ids).
inline constexpr uint32_t kLangEnglish = 1033;
inline constexpr uint32_t kLangSimplifiedChinese = 2052;
inline constexpr uint32_t kLangTraditionalChinese = 1028;
inline constexpr uint32_t kLangJapanese = 1041;
inline constexpr uint32_t kLangKorean = 1042;
inline constexpr uint32_t kLangRussian = 1049;

struct StringEntry {
  uint32_t id;
  const char *text;  // UTF-8
};

struct StringTable {
  uint32_t language;
  std::span<const StringEntry> entries;
};

// Every compiled-in table (string_tables.cpp lists them).
std::span<const StringTable> StringTables();

// The user-interface language whose texts LoadResString returns. Until set, the language of the
// system default locale. Any thread may read it; the UI thread sets it at start.
uint32_t UiLanguage();
void SetUiLanguage(uint32_t language);

// The entry of id in the user-interface language, else its English entry, else empty.
std::string LoadResString(uint32_t id);

}  // namespace station
