/*
 * Looks up the client's interface texts by numeric id in a fixed table that holds each text in
 * English and Simplified Chinese, and keeps the language those lookups use. The language starts
 * from the system locale on first use and can be switched at any time. Each lookup reads the
 * language afresh, so a switch applies to the next text fetched.
 */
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

// Each id appears once, though some texts repeat under different ids, such as 352 and 486. Texts
// containing %s are left for the caller to format.
constexpr Entry kEntries[] = {
    {350, "Channel Name", "通道名称"},
    {352, "Disk Manager", "磁盘管理"},
    {353, "Disk", "磁盘"},
    {354, "Free Size", "剩余空间"},
    {355, "Total Size", "总容量"},
    {374, "Disk: ", "当前磁盘: "},
    {379, "Username:", "用户名:"},
    {380, "Password:", "密码:"},
    {383, "OK", "确定"},
    {384, "Cancel", "取消"},
    {388, "Name", "用户名"},
    {408, "System Setting", "系统设置"},
    {413, "PreView Port", "预览端口"},
    {414, "Remote Port", "回放端口"},
    {415, "MSG Port", "消息端口"},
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
    {492, "Get", "获取"},
    {493, "Disk is full", "磁盘已满，不能保存图片"},
    {495, "CH", "通道"},
    {496, "User Info", "用户信息"},
    {497, "Login Info", "登录信息"},
    {498, "Service Name", "服务器名称"},
    {499, "Service Info", "服务器信息"},
    {500, "IP Address", "IP地址"},
    {501, "MAX Channel", "最大通道数"},
    {502, "CH Num", "通道号"},
    {503, "Service Name", "服务器名称"},
    {504, "Add Address", "添加地址"},
    {505, "Modify Address", "修改地址"},
    {506, "Name", "名称"},
    {507, "Success to get the service information", "获取服务器信息成功"},
    {508, "Info", "提示"},
    {509, "User or password is incorrect", "用户名或密码错误"},
    {510, "Service connect fail. please check the port or ip address", "连接服务器失败，请检查端口或IP地址"},
    // The station dialogs' own refusals and questions.
    {521, "The port must be a number from 1 to 65535", "端口必须是 1 到 65535 之间的数字"},
    {522, "Delete the address \"%s\"?", "删除地址“%s”？"},
    {523, "The address book could not be saved", "地址簿无法保存"},
    {524, "The reserve is larger than every record drive: it was not changed",
     "保留空间大于所有录像磁盘的容量，未作更改"},
};

std::atomic<uint32_t> &LanguageSetting() {
  // The language is set once, on the first call, from the system locale; any locale other than
  // Simplified Chinese gives English.
  static std::atomic<uint32_t> language{station::SystemDefaultLocaleId() == kSimplifiedChinese ? kSimplifiedChinese
                                                                                                 : kEnglish};
  return language;
}

}  // namespace

uint32_t ClientLanguage() { return LanguageSetting().load(); }

void SetClientLanguage(uint32_t language) {
  // Any value other than 2052 selects English, so lookups only ever see one of the two table
  // languages.
  LanguageSetting().store(language == kSimplifiedChinese ? kSimplifiedChinese : kEnglish);
}

// A linear search over the table; an id not in it gives an empty string in either language.
std::string ClientString(uint32_t id) {
  for (const Entry &entry : kEntries)
    if (entry.id == id) return ClientLanguage() == kSimplifiedChinese ? entry.chinese : entry.english;
  return {};
}

}  // namespace client
