// The station's settings: one global block and one block per channel, stored whole in
// "config.dat" (and its copy "config.bak") by config_file.h.
//
// The structures below mirror the stored layout field for field (offsets in the comments), but
// the file is never read or written by copying them: config_image.cpp reads and writes every
// field at its offset, little-endian. Texts are UTF-8, zero-terminated and zero-padded; set them
// with SetText (fixed_text.h), which cuts at a character boundary.
//
// Threads: the settings live in one StationConfig owned by the station. The UI thread changes
// fields and then calls SaveStationConfig; other threads read fields. Saving takes
// StationConfigLock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace station {

inline constexpr int kChannelCount = 36;
inline constexpr int kDriveRows = 32;
inline constexpr int kAdapterRows = 16;
inline constexpr int kAdapterIndexEntries = 32;
inline constexpr int kCruiseEntries = 256;

inline constexpr int32_t kBuildNumber = 1108;

// Stored sizes of the blocks.
inline constexpr size_t kDriveRowSize = 64;
inline constexpr size_t kGlobalConfigSize = 4824;
inline constexpr size_t kChannelConfigSize = 2692;
inline constexpr size_t kConfigHeaderSize = 8;  // magic, two zero bytes, checksum
inline constexpr size_t kGlobalConfigOffset = kConfigHeaderSize;
inline constexpr size_t kChannelConfigOffset = kGlobalConfigOffset + kGlobalConfigSize;
inline constexpr size_t kConfigImageSize = kChannelConfigOffset + kChannelCount * kChannelConfigSize;
static_assert(kChannelConfigOffset == 4832);
static_assert(kConfigImageSize == 101744);

// One row of the record drive table.
struct DriveRow {
  char szRoot[32];        // +0  root folder of the drive
  uint64_t qwTotalBytes;  // +32
  uint64_t qwFreeBytes;   // +40
  uint8_t reserved48[8];  // +48
  int32_t bFull;          // +56 free bytes below qwMinFree
  int32_t bUse;           // +60 may be recorded on
  bool operator==(const DriveRow &) const = default;
};

// Calls visit(offset, field) for every stored field of a drive row, in stored order; row is a
// DriveRow, const or not. The settings images' readers and writers walk it.
template <class Row, class Visitor>
constexpr void VisitDriveRow(Row &r, Visitor &visit) {
  visit(0, r.szRoot);
  visit(32, r.qwTotalBytes);
  visit(40, r.qwFreeBytes);
  visit(48, r.reserved48);
  visit(56, r.bFull);
  visit(60, r.bUse);
}

struct GlobalConfig {
  int32_t nVersion;                               // 0    build number
  int32_t nSkinVariant;                           // 4    first byte of "skin.dll"
  int32_t bFirstStart;                            // 8
  int32_t nDriveCount;                            // 12   rows used in DriveTable
  int32_t nRecordDrive;                           // 16   row of the current record drive
  uint8_t reserved20[4];                          // 20
  DriveRow DriveTable[kDriveRows];                // 24
  int32_t bRememberLogin;                         // 2072
  int32_t reserved2076;                           // 2076
  char szUser[64];                                // 2080 current (remembered) user
  char szPassword[32];                            // 2144 never stored: see config_image.h
  int32_t bNetwork;                               // 2176
  int32_t bAutoConnect;                           // 2180
  int32_t bAutoUpnp;                              // 2184
  int32_t bP2P;                                   // 2188
  int32_t nLivePort;                              // 2192
  int32_t nPort2;                                 // 2196
  int32_t nPlaybackPort;                          // 2200
  int32_t nPort4;                                 // 2204
  int32_t nPort5;                                 // 2208
  int32_t bOsd;                                   // 2212
  int32_t bRecordBlink;                           // 2216
  uint8_t reserved2220[4];                        // 2220
  uint64_t qwMinFree;                             // 2224 bytes
  char szStationName[32];                         // 2232
  char szRemoteId[64];                            // 2264
  char szRemotePassword[32];                      // 2328 sent to the central server
  int32_t reserved2360;                           // 2360 (1 in the defaults)
  uint8_t reserved2364[124];                      // 2364
  char szAdapterIp[kAdapterRows][32];             // 2488
  char szGateway[kAdapterRows][32];               // 3000
  int32_t nAdapterIndex[kAdapterIndexEntries];    // 3512
  int32_t nSelAdapter;                            // 3640 negative: loopback
  int32_t nAdapterCount;                          // 3644
  int32_t bNextStatus;                            // 3648
  int32_t bPatrol;                                // 3652
  int32_t nPatrolSeconds;                         // 3656
  int32_t nSegmentMinutes;                        // 3660
  int32_t bOverwrite;                             // 3664
  int32_t nDisplayMode;                           // 3668
  int32_t bWebService;                            // 3672
  int32_t bForceEnglish;                          // 3676
  int32_t nPreAlarmSeconds;                       // 3680
  int32_t nPostAlarmSeconds;                      // 3684
  char szSmtpServer[64];                          // 3688
  char szMailFrom[64];                            // 3752
  char szMailPassword[64];                        // 3816 sent to the mail server
  char szMailTo[64];                              // 3880
  char szMailSubject[64];                         // 3944
  int32_t bOutputRotation;                        // 4008
  int32_t nOutputChannel;                         // 4012
  int32_t bStartWithWindows;                      // 4016
  int32_t nStartupMode;                           // 4020 0 normal, 1 hidden, 2 full screen
  int32_t nTreeContextChannel;                    // 4024 channel tree state
  int32_t anIdentity[kChannelCount];              // 4028
  int32_t anChannelOrder[kChannelCount];          // 4172 display slot of each channel
  int32_t bTopMost;                               // 4316
  int32_t bAutoCycle;                             // 4320
  int32_t reserved4324;                           // 4324
  int32_t anDwellSeconds[kChannelCount];          // 4328
  int32_t bOutputHotkeys;                         // 4472
  int32_t anHotkeyOptions[kChannelCount];         // 4476
  int32_t bQQRemote;                              // 4620
  char szQQContact[64];                           // 4624
  char szWebHost[128];                            // 4688
  int32_t nWebPort;                               // 4816
  uint8_t reserved4820[4];                        // 4820
  bool operator==(const GlobalConfig &) const = default;
};

// Entries of a motion area (ChannelConfig::anSearchArea and anMinTarget), in picture pixels.
inline constexpr int kAreaLeft = 0;
inline constexpr int kAreaTop = 1;
inline constexpr int kAreaRight = 8;
inline constexpr int kAreaBottom = 9;

struct ChannelConfig {
  char szName[32];                  // 0
  int32_t nResolution;              // 32
  int32_t bFullSize;                // 36
  int32_t nRecordSize;              // 40
  int32_t nStandard;                // 44 0: 576 lines, other: 480 lines
  int32_t nStreamType;              // 48 1: video with audio
  int32_t nFrameRate;               // 52
  int32_t nRecordFrameRate;         // 56
  int32_t nBrightness;              // 60
  int32_t nContrast;                // 64
  int32_t nSaturation;              // 68
  int32_t nHue;                     // 72
  int32_t nSharpness;               // 76
  int32_t nAudioVolume;             // 80
  int32_t anSearchArea[16];         // 84  right -1: not yet set
  int32_t anMinTarget[10];          // 148
  uint8_t abMotionExtra[152];       // 188
  int32_t nMotionSensitivity;       // 340 0..6
  int32_t bMotionAlarm;             // 344
  int32_t bMailOnAlarm;             // 348
  int32_t bBuzzer;                  // 352
  int32_t bAlarmRecord;             // 356
  int32_t bVideoLossAlarm;          // 360
  int32_t bAlarmSound;              // 364
  int32_t bContinuousSound;         // 368
  char szAlarmSound[128];           // 372
  int32_t bRecordOn;                // 500
  uint32_t dwRecordWeek[7];         // 504 bit h of word d: hour h of weekday d (0 Sunday)
  uint32_t dwAlarmWeek[7];          // 532
  int32_t nRecordType;              // 560 0 timed, 1 motion
  int32_t bDateTimeOsd;             // 564
  int32_t bFullFrameRate;           // 568
  int32_t bDeinterlace;             // 572
  int32_t nQualityLevel;            // 576
  int32_t nCameraType;              // 580
  int32_t nPtzProtocol;             // 584 0 Pelco-D, 1 Pelco-P, 2 Pelco-D1
  int32_t nPtzAddress;              // 588
  int32_t nComIndex;                // 592
  int32_t nBaudIndex;               // 596
  int32_t nDataBitsIndex;           // 600
  int32_t nParityIndex;             // 604
  int32_t nStopBitsIndex;           // 608
  int32_t bFlipLeftRight;           // 612
  int32_t bFlipUpDown;              // 616
  int32_t bLensReverse;             // 620
  int32_t bFocusReverse;            // 624
  int32_t anCruiseA[kCruiseEntries];  // 628
  int32_t anCruiseB[kCruiseEntries];  // 1652
  int32_t nPtzSpeed;                // 2676
  int32_t bPtzControl;              // 2680
  int32_t bAutoCruise;              // 2684
  int32_t nRecordQuality;           // 2688
  bool operator==(const ChannelConfig &) const = default;
};

// The whole settings image in memory. Value-initialise it (StationConfig config{}) to get the
// all-zero state of a new image.
struct StationConfig {
  GlobalConfig global;
  std::array<ChannelConfig, kChannelCount> channels;
  bool operator==(const StationConfig &) const = default;
};

// The in-memory blocks have the stored sizes; the stored layout itself is checked field by field
// at compile time in config_image.cpp.
static_assert(sizeof(DriveRow) == kDriveRowSize);
static_assert(sizeof(GlobalConfig) == kGlobalConfigSize);
static_assert(sizeof(ChannelConfig) == kChannelConfigSize);

// Writes the factory defaults into every field that has one; the fields without a default
// (skin variant, drive table and count, adapter tables and count, next status flag, mail
// recipient, web host, each channel's audio volume and continuous-sound flag, the motion bytes
// beyond the two areas' corners) keep their values. Channel names are "通道NN" when
// systemLocaleId is 2052 (Simplified Chinese), else "CHNN", counted from 1.
void SetDefaultConfig(StationConfig &config, uint32_t systemLocaleId);
// The same with the system default locale (SystemDefaultLocaleId, station_helpers.h).
void SetDefaultConfig(StationConfig &config);

}  // namespace station
