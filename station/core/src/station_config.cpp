/*
 * Fills a StationConfig with factory defaults, first the global block and then each channel. Only
 * channel names depend on the locale id, and the one-argument SetDefaultConfig takes that id from
 * the environment through SystemDefaultLocaleId.
 */
#include "station/core/station_config.h"

#include <cstdio>
#include <cstring>

#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"

namespace station {
namespace {

constexpr uint32_t kLocaleSimplifiedChinese = 2052;

void SetGlobalDefaults(GlobalConfig &g) {
  g.nVersion = kBuildNumber;
  g.bFirstStart = 1;
  g.nRecordDrive = 0;
  std::memset(g.reserved20, 0, sizeof g.reserved20);
  g.bRememberLogin = 0;
  g.reserved2076 = 0;
  // This matches the admin row that kStationDbSchema inserts with an empty password.
  SetText(g.szUser, "admin");
  SetText(g.szPassword, "");
  g.bNetwork = 0;
  g.bAutoConnect = 0;
  g.bAutoUpnp = 0;
  g.bP2P = 1;
  // Five consecutive ports, 9600 to 9604.
  g.nLivePort = 9600;
  g.nPort2 = 9601;
  g.nPlaybackPort = 9602;
  g.nPort4 = 9603;
  g.nPort5 = 9604;
  g.bOsd = 1;
  g.bRecordBlink = 1;
  std::memset(g.reserved2220, 0, sizeof g.reserved2220);
  // 500 MiB, that is 524,288,000 bytes.
  g.qwMinFree = 500ull * 1024 * 1024;
  SetText(g.szStationName, "");
  SetText(g.szRemoteId, "");
  SetText(g.szRemotePassword, "");
  g.reserved2360 = 1;
  std::memset(g.reserved2364, 0, sizeof g.reserved2364);
  g.nSelAdapter = 0;
  g.bPatrol = 1;
  g.nPatrolSeconds = 5;
  g.nSegmentMinutes = 5;
  g.bOverwrite = 1;
  g.nDisplayMode = 0;
  g.bWebService = 0;
  g.bForceEnglish = 0;
  g.nPreAlarmSeconds = 3;
  g.nPostAlarmSeconds = 3;
  SetText(g.szSmtpServer, "");
  SetText(g.szMailFrom, "");
  SetText(g.szMailPassword, "");
  SetText(g.szMailSubject, "warning!");
  g.bOutputRotation = 0;
  g.nOutputChannel = 0;
  g.bStartWithWindows = 0;
  g.nStartupMode = 0;
  g.nTreeContextChannel = 0;
  // Both tables start as the sequence 0, 1, 2 and so on up to kChannelCount - 1.
  for (int i = 0; i < kChannelCount; ++i) {
    g.anIdentity[i] = i;
    g.anChannelOrder[i] = i;
    g.anDwellSeconds[i] = 5;
    g.anHotkeyOptions[i] = 0;
  }
  g.bTopMost = 0;
  g.bAutoCycle = 0;
  g.reserved4324 = 0;
  g.bOutputHotkeys = 0;
  g.bQQRemote = 0;
  SetText(g.szQQContact, "");
  g.nWebPort = 8080;
  std::memset(g.reserved4820, 0, sizeof g.reserved4820);
}

void SetChannelDefaults(ChannelConfig &c, int channel, uint32_t systemLocaleId) {
  char name[32];
  // The channel is 0-based and the printed number is 1-based and zero-padded, so channel 0 gives
  // "CH01" and channel 9 gives "CH10". Only the exact id kLocaleSimplifiedChinese picks the other
  // form, and the 32-byte buffer truncates anything longer.
  std::snprintf(name, sizeof name, systemLocaleId == kLocaleSimplifiedChinese ? "通道%02d" : "CH%02d", channel + 1);
  SetText(c.szName, name);
  c.nResolution = 0;
  c.bFullSize = 0;
  c.nRecordSize = 0;
  c.nStandard = 0;
  c.nStreamType = 0;
  c.nFrameRate = 25;
  c.nRecordFrameRate = 12;
  c.nBrightness = 90;
  c.nContrast = 120;
  c.nSaturation = 185;
  c.nHue = 96;
  c.nSharpness = 4;
  c.anSearchArea[kAreaLeft] = 0;
  c.anSearchArea[kAreaTop] = 0;
  c.anSearchArea[kAreaRight] = -1;  // set from the first picture of the channel
  c.anSearchArea[kAreaBottom] = -1;
  c.anMinTarget[kAreaLeft] = 0;
  c.anMinTarget[kAreaTop] = 0;
  c.anMinTarget[kAreaRight] = 20;
  c.anMinTarget[kAreaBottom] = 20;
  c.nMotionSensitivity = 3;
  c.bMotionAlarm = 0;
  c.bMailOnAlarm = 0;
  c.bBuzzer = 0;
  c.bAlarmRecord = 0;
  c.bVideoLossAlarm = 0;
  c.bAlarmSound = 0;
  SetText(c.szAlarmSound, "");
  c.bRecordOn = 0;
  std::memset(c.dwRecordWeek, 0, sizeof c.dwRecordWeek);
  std::memset(c.dwAlarmWeek, 0, sizeof c.dwAlarmWeek);
  c.nRecordType = 0;
  c.bDateTimeOsd = 1;
  c.bFullFrameRate = 0;
  c.bDeinterlace = 0;
  c.nQualityLevel = 2;
  c.nCameraType = 0;
  c.nPtzProtocol = 0;
  c.nPtzAddress = 0;
  c.nComIndex = 0;
  c.nBaudIndex = 0;
  c.nDataBitsIndex = 1;
  c.nParityIndex = 0;
  c.nStopBitsIndex = 0;
  c.bFlipLeftRight = 0;
  c.bFlipUpDown = 0;
  c.bLensReverse = 0;
  c.bFocusReverse = 0;
  std::memset(c.anCruiseA, 0, sizeof c.anCruiseA);
  std::memset(c.anCruiseB, 0, sizeof c.anCruiseB);
  c.nPtzSpeed = 32;
  c.bPtzControl = 0;
  c.bAutoCruise = 0;
  c.nRecordQuality = 12;
}

}  // namespace

void SetDefaultConfig(StationConfig &config, uint32_t systemLocaleId) {
  SetGlobalDefaults(config.global);
  // Each channel from 0 to kChannelCount - 1 gets defaults built with its own index.
  for (int ch = 0; ch < kChannelCount; ++ch) SetChannelDefaults(config.channels[ch], ch, systemLocaleId);
}

void SetDefaultConfig(StationConfig &config) { SetDefaultConfig(config, SystemDefaultLocaleId()); }

}  // namespace station
