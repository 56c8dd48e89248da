// The stored layout of the settings blocks: one list per block of (offset, field), in stored
// order. The image reader and writer and the compile-time layout check all walk these lists, so
// the layout is written down exactly once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "station/core/station_config.h"

namespace station::config_fields {

// Stored size of a field type.
template <class T>
struct WireSize;
template <>
struct WireSize<int32_t> : std::integral_constant<size_t, 4> {};
template <>
struct WireSize<uint32_t> : std::integral_constant<size_t, 4> {};
template <>
struct WireSize<uint64_t> : std::integral_constant<size_t, 8> {};
template <>
struct WireSize<char> : std::integral_constant<size_t, 1> {};
template <>
struct WireSize<uint8_t> : std::integral_constant<size_t, 1> {};
template <>
struct WireSize<DriveRow> : std::integral_constant<size_t, kDriveRowSize> {};
template <class T, size_t N>
struct WireSize<T[N]> : std::integral_constant<size_t, N * WireSize<T>::value> {};

// Each Visit calls visit(offset, field) for every field of the block, in stored order. Block is
// the block type, const or not.
using station::VisitDriveRow;  // station_config.h: the client's settings store the same rows

template <class Global, class Visitor>
constexpr void VisitGlobalConfig(Global &g, Visitor &visit) {
  visit(0, g.nVersion);
  visit(4, g.nSkinVariant);
  visit(8, g.bFirstStart);
  visit(12, g.nDriveCount);
  visit(16, g.nRecordDrive);
  visit(20, g.reserved20);
  visit(24, g.DriveTable);
  visit(2072, g.bRememberLogin);
  visit(2076, g.reserved2076);
  visit(2080, g.szUser);
  visit(2144, g.szPassword);
  visit(2176, g.bNetwork);
  visit(2180, g.bAutoConnect);
  visit(2184, g.bAutoUpnp);
  visit(2188, g.bP2P);
  visit(2192, g.nLivePort);
  visit(2196, g.nPort2);
  visit(2200, g.nPlaybackPort);
  visit(2204, g.nPort4);
  visit(2208, g.nPort5);
  visit(2212, g.bOsd);
  visit(2216, g.bRecordBlink);
  visit(2220, g.reserved2220);
  visit(2224, g.qwMinFree);
  visit(2232, g.szStationName);
  visit(2264, g.szRemoteId);
  visit(2328, g.szRemotePassword);
  visit(2360, g.reserved2360);
  visit(2364, g.reserved2364);
  visit(2488, g.szAdapterIp);
  visit(3000, g.szGateway);
  visit(3512, g.nAdapterIndex);
  visit(3640, g.nSelAdapter);
  visit(3644, g.nAdapterCount);
  visit(3648, g.bNextStatus);
  visit(3652, g.bPatrol);
  visit(3656, g.nPatrolSeconds);
  visit(3660, g.nSegmentMinutes);
  visit(3664, g.bOverwrite);
  visit(3668, g.nDisplayMode);
  visit(3672, g.bWebService);
  visit(3676, g.bForceEnglish);
  visit(3680, g.nPreAlarmSeconds);
  visit(3684, g.nPostAlarmSeconds);
  visit(3688, g.szSmtpServer);
  visit(3752, g.szMailFrom);
  visit(3816, g.szMailPassword);
  visit(3880, g.szMailTo);
  visit(3944, g.szMailSubject);
  visit(4008, g.bOutputRotation);
  visit(4012, g.nOutputChannel);
  visit(4016, g.bStartWithWindows);
  visit(4020, g.nStartupMode);
  visit(4024, g.nTreeContextChannel);
  visit(4028, g.anIdentity);
  visit(4172, g.anChannelOrder);
  visit(4316, g.bTopMost);
  visit(4320, g.bAutoCycle);
  visit(4324, g.reserved4324);
  visit(4328, g.anDwellSeconds);
  visit(4472, g.bOutputHotkeys);
  visit(4476, g.anHotkeyOptions);
  visit(4620, g.bQQRemote);
  visit(4624, g.szQQContact);
  visit(4688, g.szWebHost);
  visit(4816, g.nWebPort);
  visit(4820, g.reserved4820);
}

template <class Channel, class Visitor>
constexpr void VisitChannelConfig(Channel &c, Visitor &visit) {
  visit(0, c.szName);
  visit(32, c.nResolution);
  visit(36, c.bFullSize);
  visit(40, c.nRecordSize);
  visit(44, c.nStandard);
  visit(48, c.nStreamType);
  visit(52, c.nFrameRate);
  visit(56, c.nRecordFrameRate);
  visit(60, c.nBrightness);
  visit(64, c.nContrast);
  visit(68, c.nSaturation);
  visit(72, c.nHue);
  visit(76, c.nSharpness);
  visit(80, c.nAudioVolume);
  visit(84, c.anSearchArea);
  visit(148, c.anMinTarget);
  visit(188, c.abMotionExtra);
  visit(340, c.nMotionSensitivity);
  visit(344, c.bMotionAlarm);
  visit(348, c.bMailOnAlarm);
  visit(352, c.bBuzzer);
  visit(356, c.bAlarmRecord);
  visit(360, c.bVideoLossAlarm);
  visit(364, c.bAlarmSound);
  visit(368, c.bContinuousSound);
  visit(372, c.szAlarmSound);
  visit(500, c.bRecordOn);
  visit(504, c.dwRecordWeek);
  visit(532, c.dwAlarmWeek);
  visit(560, c.nRecordType);
  visit(564, c.bDateTimeOsd);
  visit(568, c.bFullFrameRate);
  visit(572, c.bDeinterlace);
  visit(576, c.nQualityLevel);
  visit(580, c.nCameraType);
  visit(584, c.nPtzProtocol);
  visit(588, c.nPtzAddress);
  visit(592, c.nComIndex);
  visit(596, c.nBaudIndex);
  visit(600, c.nDataBitsIndex);
  visit(604, c.nParityIndex);
  visit(608, c.nStopBitsIndex);
  visit(612, c.bFlipLeftRight);
  visit(616, c.bFlipUpDown);
  visit(620, c.bLensReverse);
  visit(624, c.bFocusReverse);
  visit(628, c.anCruiseA);
  visit(1652, c.anCruiseB);
  visit(2676, c.nPtzSpeed);
  visit(2680, c.bPtzControl);
  visit(2684, c.bAutoCruise);
  visit(2688, c.nRecordQuality);
}

// Walks a list and checks that its fields follow one another without gap or overlap; `end` is
// then the stored size of the block.
struct LayoutCheck {
  size_t end = 0;
  bool contiguous = true;
  template <class T>
  constexpr void operator()(size_t offset, const T &) {
    if (offset != end) contiguous = false;
    end = offset + WireSize<T>::value;
  }
};

// True when the fields that `visit` lists for a Block follow one another from offset 0 to size.
template <class Block, class Visit>
constexpr bool LayoutIsExact(Visit visit, size_t size) {
  Block block{};
  LayoutCheck check;
  visit(block, check);
  return check.contiguous && check.end == size;
}

static_assert(LayoutIsExact<DriveRow>([](auto &b, auto &v) { VisitDriveRow(b, v); }, kDriveRowSize),
              "drive row fields must tile its 64 bytes");
static_assert(LayoutIsExact<GlobalConfig>([](auto &b, auto &v) { VisitGlobalConfig(b, v); }, kGlobalConfigSize),
              "GlobalConfig fields must tile its 4824 bytes");
static_assert(LayoutIsExact<ChannelConfig>([](auto &b, auto &v) { VisitChannelConfig(b, v); }, kChannelConfigSize),
              "ChannelConfig fields must tile its 2692 bytes");

}  // namespace station::config_fields
