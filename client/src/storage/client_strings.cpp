#include "client/client_strings.h"

#include <atomic>
#include <span>

#include "station/core/station_helpers.h"

namespace client {
namespace {

constexpr uint32_t kEnglish = 1033;
constexpr uint32_t kSimplifiedChinese = 2052;

struct Entry {
  uint32_t id;
  const char *english;
  const char *chinese;
};

constexpr Entry kEntries[] = {
    {352, "Disk Manager", "磁盘管理"},
    {353, "Disk", "磁盘"},
    {354, "Free Size", "剩余空间"},
    {355, "Total Size", "总容量"},
    {374, "Disk: ", "当前磁盘: "},
    {383, "OK", "确定"},
    {384, "Cancel", "取消"},
    {408, "System Setting", "系统设置"},
    {450, "Disk Select", "磁盘选择"},
    {451, "Disk Reserve Size", "磁盘保留空间"},
    {452, "Record File Time", "录像文件时长"},
    {453, "Admin Setting", "管理员设置"},
    {454, "Local Setting", "本地设置"},
    {483, "Video file time", "录像文件时间"},
    {484, "Minutes", "分钟"},
    {486, "Disk Manager", "磁盘管理"},
    {487, "CH Information", "通道信息"},
    {488, "Service Address", "服务器地址"},
    {490, "Waring", "警告"},
    {491, "The current system does not have the extra hard disk space. Please confirm whether there is free disk space",
     "当前系统没有多余硬盘空间。请确认是否有空闲磁盘空间"},
    {493, "Disk is full", "磁盘已满"},
    {495, "CH", "通道"},
};

std::atomic<uint32_t> &LanguageSetting() {
  static std::atomic<uint32_t> language{station::SystemDefaultLocaleId() == kSimplifiedChinese ? kSimplifiedChinese
                                                                                                 : kEnglish};
  return language;
}

}  // namespace

uint32_t ClientLanguage() { return LanguageSetting().load(); }

void SetClientLanguage(uint32_t language) {
  LanguageSetting().store(language == kSimplifiedChinese ? kSimplifiedChinese : kEnglish);
}

std::string ClientString(uint32_t id) {
  for (const Entry &entry : kEntries)
    if (entry.id == id) return ClientLanguage() == kSimplifiedChinese ? entry.chinese : entry.english;
  return {};
}

}  // namespace client
