/*
 * Wraps one xvidcore encoder. Configure fixes the size and frame rate, takes the rate-control
 * choices from the stored settings, sizes the output area and creates the handle once. Encode
 * turns each YUY2 picture into bytes in that area and reports the frame kind. Destroy releases
 * both. Configure, Encode and Destroy take configLock_ before encodeLock_, so the handle and
 * settings cannot change during an encode.
 */
#include "xvid_encoder.h"

#include <xvid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"

namespace vexohw {
namespace {

// Encode writes the bitstream this many bytes into the output area, which leaves the header room
// that OutputArea() describes in front of it.
constexpr size_t kHeaderGap = 28;
// Room the output area has beyond width x height x 2 (the header gap included).
constexpr size_t kOutputSlack = 347;
// What one macroblock can take at most in an MPEG-4 Part 2 bitstream: six blocks of 64
// coefficients, each as a 30-bit escape code, plus the macroblock header. The encoder writes
// without a length limit, so the output area never holds less than this per macroblock.
constexpr size_t kWorstMacroblockBytes = 1536;
// An allowance for the stream headers, added to the macroblock worst case.
constexpr size_t kWorstStreamHeaders = 4096;

constexpr int kProfileAdvancedSimpleL4 = 0xF4;
// Configure uses these rate-control values when settings were given, in place of the construction
// values 16, 100 and 10.
constexpr int kCreatedReactionDelay = 8;
constexpr int kCreatedAveragingPeriod = 100;
constexpr int kCreatedBuffer = 20;

// xvidcore wants its global initialisation once per process before any encoder.
bool InitialiseXvid() {
  // A function-local static runs once, even across threads, so a failed initialisation stays
  // failed for the whole process.
  static const bool ok = [] {
    xvid_gbl_init_t init{};
    init.version = XVID_VERSION;
    return xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr) >= 0;
  }();
  return ok;
}

std::string FormatPassLogName(const char *pattern, uint32_t tick) {
  char name[64];
  std::snprintf(name, sizeof name, pattern, static_cast<unsigned>(tick));
  return name;
}

}  // namespace

// Examples: quality 11 (the default pair) gives 2,097,152; quality 20 gives 12 x 20,480 = 245,760;
// quality 40 gives 8 x 20,480 = 163,840. Above 32 the rate rises again.
int BitrateForQuality(int quality) {
  if (quality <= 12) return 2'097'152;
  if (quality <= 16) return 1'048'576;
  if (quality <= 18) return 819'200;
  return std::abs(32 - quality) * 20'480;
}

Xvid_Encoder::Xvid_Encoder() {
  const uint32_t tick = plat::TickCount();
  passLog1_ = FormatPassLogName("c://xvidpass10x%X.log", tick);
  passLog2_ = FormatPassLogName("c://xvidpass20x%X.log", tick);
}

Xvid_Encoder::~Xvid_Encoder() { Destroy(); }

void Xvid_Encoder::SetSettings(const EncoderSettings &settings) {
  std::lock_guard<std::mutex> hold(configLock_);
  settings_ = settings;
  hasSettings_ = true;
}

void Xvid_Encoder::SetQuality(int quality) {
  std::lock_guard<std::mutex> hold(configLock_);
  for (auto &pair : qualityPairs_) pair[1] = quality;
}

bool Xvid_Encoder::Exists() const {
  std::lock_guard<std::mutex> hold(configLock_);
  return handle_ != nullptr;
}

bool Xvid_Encoder::Configure(int width, int height, double fps) {
  std::lock_guard<std::mutex> config(configLock_);
  // An encoder already exists, so it is kept; a new size or rate needs Destroy first.
  if (handle_) return true;
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || !(fps > 0)) return false;
  std::lock_guard<std::mutex> encode(encodeLock_);

  fps_ = fps;
  width_ = width;
  height_ = height;
  // Without SetSettings, the construction values stay: 7,000,000 bit/s with the plugin on.
  if (hasSettings_) {
    if (settings_.bitrateMode == 0) {
      rateControl_ = 1;
    } else {
      rateControl_ = 0;
      selectedPassLog_ = settings_.bitrateMode == 1 ? &passLog1_ : &passLog2_;
    }
    bitrate_ = BitrateForQuality(qualityPairs_[0][1]);
    reactionDelayFactor_ = kCreatedReactionDelay;
    averagingPeriod_ = kCreatedAveragingPeriod;
    buffer_ = kCreatedBuffer;
    keyFrameInterval_ = settings_.keyFrameInterval;
  }

  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t macroblocks = static_cast<size_t>(MacroblockCount());
  // Example for 352x288: 101,376 x 2 + 347 = 203,099, against 28 + 4096 + 396 macroblocks x 1536 =
  // 612,380, so the worst case decides.
  output_ = std::make_unique<AlignedArea>(
      std::max(pixels * 2 + kOutputSlack, kHeaderGap + kWorstStreamHeaders + macroblocks * kWorstMacroblockBytes));
  if (!output_->get()) {
    output_.reset();
    return false;
  }

  // When this fails, handle_ stays null, so every Encode returns 0.
  if (!InitialiseXvid()) return false;
  xvid_enc_zone_t zone{};
  zone.frame = zone_.frame;
  zone.mode = zone_.mode;
  zone.increment = zone_.increment;
  zone.base = zone_.base;

  xvid_plugin_single_t single{};
  single.version = XVID_VERSION;
  single.bitrate = bitrate_;
  single.reaction_delay_factor = reactionDelayFactor_;
  single.averaging_period = averagingPeriod_;
  single.buffer = buffer_;
  xvid_enc_plugin_t plugin{xvid_plugin_single, &single};

  xvid_enc_create_t create{};
  create.version = XVID_VERSION;
  create.profile = kProfileAdvancedSimpleL4;
  create.width = width;
  create.height = height;
  create.num_zones = 1;
  create.zones = &zone;
  // The single-pass plugin is attached only for bitrateMode 0, or when no settings were given.
  if (rateControl_ == 1) {
    create.num_plugins = 1;
    create.plugins = &plugin;
  }
  create.num_threads = 0;
  create.max_bframes = 0;
  // Example: 25 fps gives 1/25, while 29.97 fps gives 1001/29999 (29.97 x 1001 truncated).
  if (fps == std::floor(fps)) {
    fincr_ = 1;
    fbase_ = static_cast<int>(fps);
  } else {
    fincr_ = 1001;
    fbase_ = static_cast<int>(fps * 1001);
  }
  create.fincr = fincr_;
  create.fbase = fbase_;
  // A value of 0 or below means ten seconds of frames, for example 120 at 12 fps.
  if (keyFrameInterval_ <= 0) keyFrameInterval_ = static_cast<int>(fps * 10);
  create.max_key_interval = keyFrameInterval_;
  create.frame_drop_ratio = frameDropRatio_;

  if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0 || !create.handle) return false;
  handle_ = create.handle;
  inputBytes_ = pixels * 2;
  return true;
}

int Xvid_Encoder::Encode(const uint8_t *picture, int &frameKind) {
  std::lock_guard<std::mutex> config(configLock_);
  std::lock_guard<std::mutex> encode(encodeLock_);
  // Cleared first, so every early return reports kind 0.
  frameKind = 0;
  if (!handle_ || !output_) return 0;

  xvid_enc_frame_t frame{};
  frame.version = XVID_VERSION;
  if (picture) {
    frame.input.csp = XVID_CSP_YUY2;
    frame.input.plane[0] = const_cast<uint8_t *>(picture);
    // YUY2 packs two bytes per pixel, so the stride is 2 x width.
    frame.input.stride[0] = 2 * width_.load();
  } else {
    frame.input.csp = XVID_CSP_NULL;
  }
  frame.vop_flags = kFrameFlagPresets[frameFlagPreset_];
  frame.motion = kMotionFlagPresets[motionPreset_];
  // exchange consumes the request atomically, so a request that arrives after this line applies to
  // the next frame.
  frame.type = keyFrameRequest_.exchange(0) ? XVID_TYPE_IVOP : XVID_TYPE_AUTO;
  frame.quant = 0;
  if (extraStats_) frame.vol_flags |= XVID_VOL_EXTRASTATS;
  frame.bitstream = output_->get() + kHeaderGap;
  // With -1 the length is not checked, so only the worst-case sizing in Configure bounds the
  // output.
  frame.length = -1;

  xvid_enc_stats_t stats{};
  stats.version = XVID_VERSION;
  const int bytes = xvid_encore(handle_, XVID_ENC_ENCODE, &frame, &stats);
  // Both errors (negative values) and empty results become 0, and frames_ does not count them.
  if (bytes <= 0) return 0;
  frameKind = stats.type;
  ++frames_;
  return bytes;
}

void Xvid_Encoder::Destroy() {
  std::lock_guard<std::mutex> config(configLock_);
  std::lock_guard<std::mutex> encode(encodeLock_);
  // Calling this again is harmless, because handle_ is null after the first call.
  if (handle_) xvid_encore(handle_, XVID_ENC_DESTROY, nullptr, nullptr);
  handle_ = nullptr;
  output_.reset();
}

}  // namespace vexohw
