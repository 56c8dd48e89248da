// Settings exports: preview, picture and encoder settings, on-screen text, masks and motion
// flags, audio. Most only store a value that the capture pipeline reads at its next frame.
#include <algorithm>
#include <cstring>
#include <string>

#include "api_export_helpers.h"
#include "platform/clock.h"
#include "vexohw.h"
#include "video_hardware_driver.h"

using vexohw::ChannelRef;
using vexohw::DeviceOps;
using vexohw::DeviceSubChannel;
using vexohw::kInvalidHandle;
using vexohw::kStreamTypeWithAudio;
using vexohw::ResolveChannel;
using vexohw::StreamKind;
using vexohw::TheApp;

namespace {

constexpr int kBoardModelOwnSizes = 53;  // the board model whose capture sizes follow the format
// A SetStreamType request with this value leaves the stored type unchanged.
constexpr int kStreamTypeKeep = 2;
// Pause before SetVideoChangeProperty commits; the exporting call blocks for it.
constexpr uint32_t kCommitPauseMs = 100;
// Volumes outside 0..32 are replaced by this maximum.
constexpr int kMaxVolume = 32;
// SetupMask accepts 1 to 10 rectangles.
constexpr int kMaxMaskRects = 10;
// One byte less than kOsdTextBytes: the most UTF-8 bytes SetOsdDisplayMode keeps.
constexpr int kOsdTextMaxBytes = vexohw::kOsdTextBytes - 1;
// The size of the host's UTF-16 array, which bounds the conversion even when the text has no
// terminator.
constexpr size_t kOsdTextUnits = sizeof(VexoOsdText::text) / sizeof(VexoOsdText::text[0]);
constexpr int kDeinterlaceTransferValue = 3;
constexpr int kTransferModeGroupValue2 = 0x41;

// True only for board model 53, whose standard and format changes re-derive capture sizes.
bool OwnCaptureSizes(const ChannelRef &ch) { return ch.device->BoardModel() == kBoardModelOwnSizes; }

}  // namespace

extern "C" {

// ---- Preview ----------------------------------------------------------------------------------

int StartVideoPreview(int index, VexoWindowHandle window, const VexoRect *rect, int, int, int) {
  // Returns -1 on every path except index -1.
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  // A null rect leaves the zero rectangle. A rect whose left edge is 10 is stored with left 9.
  VexoRect stored{0, 0, 0, 0};
  if (rect) {
    stored = *rect;
    stored.left -= 1;  // the drawing paths take the left edge one pixel further out
  }
  ch.record->SetPreviewTarget(window, stored);
  return -1;
}

int StopVideoPreview(int index) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  // A null window and a zero rectangle mark the preview target as cleared.
  ch.record->SetPreviewTarget(nullptr, VexoRect{0, 0, 0, 0});
  return -1;
}

// Only sets the flag: 1 when the channel resolves, 0 otherwise.
int SetPreview(int index, int on) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return 0;
  ch.record->previewOn = on;
  return 1;
}

int UpdateVideoPreview(void) {
  // Takes and at once releases surfaceLock, so it returns only after any current holder lets go;
  // nothing else is done.
  plat::CsLock hold(TheApp().surfaceLock);
  return 1;
}

int SetPreviewOverlayMode(int mode) {
  TheApp().overlayMode = mode;
  return 1;
}

int SetOverlayColorKey(uint32_t colorKey) {
  TheApp().overlayColorKey = colorKey;
  return 0;
}

// Modes 0 to 2 set the colour mode and turn GDI preview off. Mode 3 turns GDI on and keeps the
// colour mode. Modes above 3 turn GDI off and keep it. Negative modes change nothing.
int SetDisplayCard_Mode(int mode) {
  if (mode >= 0 && mode <= 2) {
    TheApp().surfaceColourMode = mode;
    TheApp().gdiPreview = 0;
  } else if (mode == 3) {
    TheApp().gdiPreview = 1;
  } else if (mode > 3) {
    TheApp().gdiPreview = 0;
  }
  return 0;
}

// The index only gates the call: the picture is loaded for the whole library, not per channel. A
// null path loads nothing, and the result is 1 either way.
int SetDefaultDisplayPicture(int index, const char *bmpPath) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch) || bmpPath == nullptr) return 1;
  vexohw::Pictures().LoadNoSignalPicture(bmpPath);
  return 1;
}

// ---- Picture, standard, rate and encoder settings ---------------------------------------------

int SetVideoPara(int index, int brightness, int contrast, int saturation, int hue) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  // -1 when the channel has no device or its sub-channel is outside 0..7; such a call stores
  // nothing.
  const int sub = DeviceSubChannel(ch);
  if (sub < 0) return -1;
  // Stored in the order brightness, contrast, saturation, hue, then programmed into the device at
  // once.
  auto &colour = ch.channels->colour[sub];
  colour[0] = brightness;
  colour[1] = contrast;
  colour[2] = saturation;
  colour[3] = hue;
  DeviceOps().ProgramPicture(*ch.device, sub, brightness, contrast, saturation, hue);
  return -1;
}

int SetVideoStandard(int index, int standard) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  const int sub = DeviceSubChannel(ch);
  if (sub < 0) return 0;
  // Only stored and marked pending here. The device is touched only to re-derive sizes on board
  // model 53.
  ch.channels->videoStandard[sub] = standard;
  if (OwnCaptureSizes(ch)) DeviceOps().DeriveCaptureSizes(*ch.device, sub);
  ch.channels->settingsPending = 1;
  return 0;
}

int SetVideoChangeProperty(int index) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch) || !ch.device) return 0;
  // Only the channel that serves sub-channel 0 commits, once for the whole device.
  if (ch.channels->records[0].load() != ch.record) return 0;
  plat::Sleep(kCommitPauseMs);
  DeviceOps().CommitPendingSettings(*ch.device);
  return 1;
}

int SetEncoderPictureFormat(int index, int format) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  const int sub = DeviceSubChannel(ch);
  if (sub < 0) return -1;
  // captureMode follows the format only on board model 53, so on other models
  // GetCurrentVideoFormat does not report this format.
  if (OwnCaptureSizes(ch)) {
    ch.channels->captureMode[sub] = format;
    DeviceOps().DeriveCaptureSizes(*ch.device, sub);
  }
  ch.record->encoderPictureFormat = format;
  return 0;
}

int SetVideoFrameRate(int index, int framesPerSecond) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  const int sub = DeviceSubChannel(ch);
  // Returns 0 even when no sub-channel is served and nothing is programmed.
  if (sub >= 0) DeviceOps().ProgramFrameRate(*ch.device, sub, framesPerSecond);
  return 0;
}

int SetIBPMode(int index, int pattern, int, int, int framesPerSecond) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  ch.record->ibpPattern = pattern;
  // Integer share of the rate per channel: 25 fps with 4 channels per device gives 6.
  if (TheApp().SplitNumbering()) ch.record->frameRateShare = framesPerSecond / TheApp().ChannelsPerDevice();
  // Its result is not used; the frame rate is programmed only when the channel has a device
  // sub-channel.
  SetVideoFrameRate(index, framesPerSecond);
  return 0;
}

// Quantisers, rate mode and bit rate are only stored per channel record, not per device
// sub-channel.
int SetDefaultQuant(int index, int quantI, int quantP, int quantB) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  ch.record->quantI = quantI;
  ch.record->quantP = quantP;
  ch.record->quantB = quantB;
  return 0;
}

int SetBitrateControlMode(int index, int mode) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  ch.record->bitrateControlMode = mode;
  return 0;
}

int SetupBitrateControl(int index, int bitRate) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  ch.record->targetBitRate = bitRate;
  return 0;
}

int SetRecoderFrameRate(int index, int framesPerSecond) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return 0;
  const int sub = DeviceSubChannel(ch);
  if (sub < 0) return 0;
  // 25 or 30 fps gives divisor 1, and any other rate gives 2: for example, 15 or 50 both give 2.
  ch.channels->recordDivisor[sub] = (framesPerSecond == 25 || framesPerSecond == 30) ? 1 : 2;
  // Only the main stream's encoder is invalidated; SetVideoRecQA invalidates all three.
  DeviceOps().InvalidateEncoder(*ch.device, sub, StreamKind::kMain);
  return 0;
}

int SetVideoRecQA(int index, int quality) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  const int sub = DeviceSubChannel(ch);
  if (sub < 0) return -1;
  ch.channels->quality[sub] = quality;
  for (StreamKind kind : {StreamKind::kMain, StreamKind::kSub, StreamKind::kQcif})
    DeviceOps().InvalidateEncoder(*ch.device, sub, kind);
  return -1;
}

int Set_Video_Quality_Level(int index, int level) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return 0;
  const int sub = DeviceSubChannel(ch);
  // Only stored; nothing is programmed.
  if (sub >= 0) ch.channels->filterLevel[sub] = level;
  return 0;
}

int Set_DeInterlace_Enable(int index, int on) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return 0;
  const int sub = DeviceSubChannel(ch);
  if (sub < 0) return 0;
  ch.channels->deinterlace[sub] = on;
  // On writes 3. Off writes the sub-channel's parity: sub-channel 5 gives 1 and sub-channel 4
  // gives 0. The group value is 0x41 in both cases.
  const int value = on ? kDeinterlaceTransferValue : (sub % 2);
  ch.device->WriteTransferMode(sub, value, kTransferModeGroupValue2);
  return 0;
}

int Set_FullSizeRecoder_Enable(int index, int on) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return 0;
  const int sub = DeviceSubChannel(ch);
  if (sub < 0) return 0;
  // The main stream's lock is held while fullSize changes, and any non-zero value is stored as 1.
  plat::CsLock hold(ch.channels->StreamLock(StreamKind::kMain));
  ch.channels->fullSize[sub] = on != 0 ? 1 : 0;
  return 0;
}

int CaptureIFrame(int index) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  const int sub = DeviceSubChannel(ch);
  // A key frame is requested only while the channel's record is capturing; otherwise nothing
  // happens, and -1 is returned either way.
  if (sub >= 0 && ch.record->captureOn) DeviceOps().RequestKeyFrame(*ch.device, sub);
  return -1;
}

int SetStreamType(int index, int type) {
  if (index == -1) return kInvalidHandle;
  // Checks only InTable, so no channel resolution or device is involved.
  if (!vexohw::InTable(index)) return -1;
  std::atomic<int> &stored = TheApp().Tables().streams[index].streamType;
  // Only the low 16 bits count: 0x10002 is read as 2 and keeps the stored type. Any value other
  // than with-audio or keep stores the default type.
  const int requested = type & 0xFFFF;
  if (requested == kStreamTypeWithAudio)
    stored = kStreamTypeWithAudio;
  else if (requested != kStreamTypeKeep)
    stored = vexohw::kDefaultStreamType;
  return -1;
}

int GetStreamType(int index, uint16_t *type) {
  if (index == -1) return kInvalidHandle;
  if (!vexohw::InTable(index)) return -1;
  // Truncated to 16 bits; a null pointer is skipped and 0 is still returned.
  if (type) *type = static_cast<uint16_t>(TheApp().Tables().streams[index].streamType.load());
  return 0;
}

int GetCurrentVideoFormat(int index, int *captureMode, int *standard, int *width, int *height) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return 0;
  const int sub = DeviceSubChannel(ch);
  if (sub < 0) return 0;
  if (captureMode) *captureMode = ch.channels->captureMode[sub];
  if (standard) *standard = ch.channels->videoStandard[sub];
  int w = 0, h = 0;
  // Width and height are written only when the main encoder size is known; otherwise the host's
  // values stay.
  if (DeviceOps().MainEncoderSize(*ch.device, sub, w, h)) {
    if (width) *width = w;
    if (height) *height = h;
  }
  return 0;
}

int Change_Video_OVSW(int index, int value) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return 0;
  // Always writes sub-channel 0, with the value as both mode and group value, whatever the
  // channel's own sub-channel.
  if (ch.device) ch.device->WriteTransferMode(0, value, value);
  return 0;
}

int SetVideoSharp(int index, int) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return 0;
  // The sharpness value is ignored; 1 only says that the channel has a device.
  return ch.device ? 1 : 0;
}

// ---- On-screen text ---------------------------------------------------------------------------

int SetOsd(int index, int on) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  // The device's OSD objects are reset before the flag changes, whether OSD is switched on or off.
  if (ch.device) DeviceOps().ResetOsdObjects(*ch.device);
  ch.record->osdOn = on;
  return -1;
}

int SetOsdDisplayMode(int index, int, int, int, const VexoOsdText *text, const VexoOsdPosition *timePosition) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  // A null text clears the OSD text with position -1,-1, and a null time position does the same
  // for the clock.
  if (text) {
    const std::string utf8 = vexohw::Utf16ToUtf8Bounded(text->text, kOsdTextUnits, kOsdTextMaxBytes);
    ch.record->SetOsdText(utf8.c_str(), text->x, text->y);
  } else {
    ch.record->SetOsdText(nullptr, -1, -1);
  }
  if (timePosition)
    ch.record->SetTimePosition(timePosition->x, timePosition->y);
  else
    ch.record->SetTimePosition(-1, -1);
  return -1;
}

int SetOsdColor(int index, uint32_t color1, uint32_t color2) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return 0;
  ch.record->osdColor1 = color1;
  ch.record->osdColor2 = color2;
  return 1;
}

// ---- Masks and motion flags -------------------------------------------------------------------

int SetupMask(int index, const VexoRect *rects, int count) {
  if (index == -1) return kInvalidHandle;
  // Count and pointer are checked before the index: a bad count returns -1 even for an unknown
  // channel, while an unknown channel with a good count returns 1.
  if (count < 1 || count > kMaxMaskRects || rects == nullptr) return -1;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return 1;
  // The rectangles are copied, so the host's array is not referenced after the call.
  ch.record->maskRects.assign(rects, rects + count);
  ch.record->maskCount = count;
  ch.record->maskOn = 1;
  return 1;
}

int StopMask(int index) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return 1;
  ch.record->maskRects.clear();
  // Releases the storage as well as emptying it.
  ch.record->maskRects.shrink_to_fit();
  ch.record->maskCount = 0;
  ch.record->maskOn = 0;
  return 1;
}

int StartMotionDetection(int index) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  // The three motion exports return -1 whether or not the channel resolves.
  if (ResolveChannel(index, ch)) ch.record->motionDetectionOn = 1;
  return -1;
}

int StopMotionDetection(int index) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (ResolveChannel(index, ch)) ch.record->motionDetectionOn = 0;
  return -1;
}

int AdjustMotionDetectPrecision(int index, int value, int, int) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (ResolveChannel(index, ch)) ch.record->motionPrecision = value;
  return -1;
}

// ---- Audio ------------------------------------------------------------------------------------

int SetAudioPreview(int index, int on) {
  if (index == -1) return kInvalidHandle;
  if (!vexohw::InTable(index)) return 0;
  auto &streams = TheApp().Tables().streams;
  if (on) {
    // Turning one channel on turns every other channel off; turning it off affects only that
    // channel.
    for (auto &stream : streams) stream.audioPreviewOn = 0;  // only one channel is heard
    streams[index].audioPreviewOn = 1;
  } else {
    streams[index].audioPreviewOn = 0;
  }
  return 0;
}

int SetAudioVolume(int index, int volume) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  // For example, -5 and 40 both become 32.
  if (volume < 0 || volume > kMaxVolume) volume = kMaxVolume;
  const int sub = DeviceSubChannel(ch);
  if (sub >= 0) DeviceOps().ProgramAudioVolume(*ch.device, sub, volume);
  return -1;
}

int GetAudioSampleRate(int index, int *rate) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return 0;
  // The rate is library-wide; it is written only when the channel has a device and the pointer is
  // non-null.
  if (ch.device && rate) *rate = TheApp().audioSampleRate;
  return 0;
}

int ChangeAudioSampleRate(int index, int rate) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch) || !ch.device) return 0;
  // The rate is programmed, stored and the audio output reopened, all under one lock. The stored
  // rate is the one the device reports back, not the one requested.
  plat::CsLock hold(TheApp().audioOutputLock);
  const int effective = DeviceOps().ProgramSampleRate(*ch.device, rate);
  TheApp().audioSampleRate = effective;
  vexohw::AudioOutput().Close();
  vexohw::AudioOutput().Open(effective);
  return 0;
}

}  // extern "C"
