// The remote client's settings: one fixed-layout image "config.dat" in the program folder, saved
// whole after every change. 7688 bytes, little-endian:
//   0     'K' 'Z'   magic
//   2     0 0
//   4     i32       ConfigCrc8 (the station's CRC-8) of the 7680 bytes from offset 8
//   8     ClientGlobalConfig (3648 bytes)
//   3656  36 WindowSlot records of 112 bytes, window 0 first
//
// Every byte of the image has a field below (the unnamed ones as reserved bytes), so a file read
// and written again keeps every byte it had; texts without a terminator are cut at a UTF-8
// character boundary when read.
//
// Threads: the settings live on the client's user-interface thread. SaveClientConfig takes
// ClientConfigLock around building and writing the file, so another thread may save too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/sync.h"
#include "station/core/station_config.h"

namespace client {

inline constexpr const char *kClientConfigFile = "config.dat";
inline constexpr int kWindowCount = 36;
inline constexpr int kDriveRows = 32;

inline constexpr size_t kClientHeaderSize = 8;
inline constexpr size_t kClientGlobalSize = 3648;
inline constexpr size_t kWindowSlotSize = 112;
inline constexpr size_t kWindowSlotOffset = kClientHeaderSize + kClientGlobalSize;
inline constexpr size_t kClientConfigSize = kWindowSlotOffset + kWindowCount * kWindowSlotSize;
static_assert(kWindowSlotOffset == 3656);
static_assert(kClientConfigSize == 7688);

inline constexpr int kClientConfigVersion = 1001;
inline constexpr uint64_t kDefaultReserveBytes = 524288000;  // 500 MiB
inline constexpr int kDefaultSegmentMinutes = 5;

// A drive row has the station's layout (root, total, free, full, in use): one type serves both.
using DriveRow = station::DriveRow;
static_assert(sizeof(DriveRow) == 64);

struct ClientGlobalConfig {
  int32_t nVersion;                   // 0    layout version, written, not compared
  int32_t bShowDiskManager;           // 4    open the disk manager at start while 1
  int32_t nDriveCount;                // 8    rows used in DriveTable
  int32_t nRecordDrive;               // 12   row of the current record drive
  DriveRow DriveTable[kDriveRows];    // 16
  int32_t bToolButtons;               // 2064 the main window's tool buttons start enabled when 1
  int32_t reserved2068;               // 2068
  char szUser[64];                    // 2072 user name of every log line
  char szPassword[32];                // 2136 local user's password, not used by the client
  int32_t reserved2168;               // 2168
  int32_t reserved2172;               // 2172
  int32_t anPorts[5];                 // 2176 not used by the client
  int32_t reserved2196;               // 2196
  int32_t reserved2200;               // 2200
  int32_t reserved2204;               // 2204
  uint64_t qwReserveBytes;            // 2208 a drive with less free space counts as full
  char szText2216[32];                // 2216 not used
  char szText2248[64];                // 2248 not used
  char szText2312[32];                // 2312 not used
  int32_t reserved2344;               // 2344
  uint8_t reserved2348[1276];         // 2348
  int32_t reserved3624;               // 3624
  uint8_t reserved3628[8];            // 3628
  int32_t nLoopSeconds;               // 3636 loop display interval
  int32_t nSegmentMinutes;            // 3640 record segment length, 1..60
  uint8_t reserved3644[4];            // 3644
};

struct WindowSlot {
  char szName[32];         // 0   "CH01".."CH36" (string 495 and the number); not shown
  int32_t anChannel[9];    // 32  carried-over channel settings, not used
  int32_t reserved68;      // 68
  int32_t bRecord;         // 72  the window is to record
  uint8_t reserved76[28];  // 76
  int32_t nStation;        // 104 index in the address book's list, -1 = none
  int32_t nRemoteChannel;  // 108 the station's channel (0-based), -1 = none
};

// The records mirror their stored layout, so each field's offset can be checked here; the file is
// still read and written field by field (client_config.cpp).
static_assert(sizeof(ClientGlobalConfig) == kClientGlobalSize);
static_assert(offsetof(ClientGlobalConfig, bToolButtons) == 2064 && offsetof(ClientGlobalConfig, szUser) == 2072);
static_assert(offsetof(ClientGlobalConfig, qwReserveBytes) == 2208 && offsetof(ClientGlobalConfig, reserved2348) == 2348);
static_assert(offsetof(ClientGlobalConfig, nSegmentMinutes) == 3640);
static_assert(sizeof(WindowSlot) == kWindowSlotSize);
static_assert(offsetof(WindowSlot, bRecord) == 72 && offsetof(WindowSlot, nStation) == 104);

// The global block and the 36 window records, as the main window holds them.
struct ClientSettings {
  ClientGlobalConfig global;
  WindowSlot windowSlots[kWindowCount];
};

// Held while "config.dat" is built and written. Recursive.
plat::CriticalSection &ClientConfigLock();

// The defaults: version 1001, disk manager at start, no drives, reserve 500 MiB, 5 minutes, 36
// unassigned windows named from string 495; every other byte zero.
void SetClientConfigDefaults(ClientSettings &settings);

// The stored image of settings (kClientConfigSize bytes).
std::vector<uint8_t> EncodeClientConfig(const ClientSettings &settings);
// Reads a stored image: false (settings untouched) unless it is at least kClientConfigSize bytes
// with the magic and a matching checksum. Values the client indexes with or divides by are held
// in range: drive count 0..32, record drive 0..31 (else 0), segment minutes 1..60 (else 5).
bool DecodeClientConfig(std::span<const uint8_t> image, ClientSettings &settings);

// Writes "config.dat" in the program folder whole (written aside and renamed into place, mode
// 0600: the image holds a password field). False when it could not be written, and when it holds
// the station's settings (station::HoldsOtherProgramsConfig), which are left as they are.
bool SaveClientConfig(const ClientSettings &settings);
// When "config.dat" cannot be opened for reading: the defaults, saved. Returns 1.
int EnsureClientConfig(ClientSettings &settings);
// Called once at start: a missing, foreign, damaged or short file gives the defaults, which are
// written back at once; the station's settings in it give the defaults in memory only (a debug
// line says so, the file stays as it is). False only when the file could not be opened after
// EnsureClientConfig.
bool LoadClientConfig(ClientSettings &settings);

// The segment length the rotation uses: the stored minutes when 1..60, else 5.
int SegmentMinutes(const ClientGlobalConfig &global);

}  // namespace client
