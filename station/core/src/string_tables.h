// The compiled-in string tables, one function per language file.
#pragma once

#include <span>

#include "station/core/string_table.h"

namespace station {

std::span<const StringEntry> EnglishStrings();            // string_table_en.cpp
std::span<const StringEntry> SimplifiedChineseStrings();  // string_table_zh.cpp

}  // namespace station
