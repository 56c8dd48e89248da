// English texts of the station. "\n" is a line end.
#include "string_tables.h"

namespace station {
namespace {

constexpr StringEntry kEntries[] = {
    {375, "DVR System Run"},
    {487, "DVR Exit"},
    {491, "Waring"},
    {505, "App is runing!"},
    {506, "No DVR device detected !\n Continue anyway?"},
    {646, "No directdraw support"},
    {696, "The current system could not install the video card driver!\nContinue login system?"},
};

}  // namespace

std::span<const StringEntry> EnglishStrings() { return kEntries; }

}  // namespace station
