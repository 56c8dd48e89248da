// The de-interlace filter of one sub-channel: it keeps the channel's latest fields, converts the
// device's 12-bit line format to YUY2, reduces temporal noise and writes the output picture:
// a whole frame woven or adaptively de-interlaced from the latest fields, or the latest field as
// it is, optionally scaled up to 960 or 1280 pixels wide.
//
// Threads: one filter serves one sub-channel and is used only by its device's completion thread,
// under the channel's filter lock. Buffers: allocated when the first field of a size arrives and
// sized for that field (not for the largest picture a device could send), freed with the filter
// or at the next size change. Nothing else is allocated per picture: the scaler keeps its tables
// and two row buffers per thread, rebuilt only when the sizes change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vexohw {

// Field parities as the history records them.
inline constexpr int kTopField = 1;
inline constexpr int kBottomField = 2;

// Results of the output stages.
inline constexpr int kFilterWritten = 0;
inline constexpr int kFilterHistoryNotFull = -1;  // also: no buffers, or a field that does not fit
inline constexpr int kFilterSameParity = -2;

// The size the full-size stage makes of a width x height picture. False when it leaves the
// picture as it is (960 x 576 and 960 x 480); width and height are then unchanged.
bool FullSizeTarget(int width, int height, int &targetWidth, int &targetHeight);

// Black (luma 0, chroma 128) over width x height YUY2 pixels.
void FillBlackPicture(uint8_t *picture, int width, int height);

// Bilinear scaling of a YUY2 picture; luma on the pixel grid, U and V each on the grid of pixel
// pairs, weights in 1/256 steps with rounding. Widths even, sizes at least 2 x 2.
void BilinearScaleYuy2(const uint8_t *source, int sourceWidth, int sourceHeight, uint8_t *target, int targetWidth,
                       int targetHeight);

// One line of the device's 12-bit format (groups of 8 pixels: 4 luma, 4 chroma, 4 luma) made
// YUY2: luma from `luma`, U from the chroma of `uLine`, V from that of `vLine`. Pixels beyond the
// last whole group are made black.
void ConvertPackedLine(const uint8_t *luma, const uint8_t *uLine, const uint8_t *vLine, int width, uint8_t *out);

class CDeinterlaceFilter {
 public:
  static constexpr int kHistory = 5;
  static constexpr int kSlots = 5;  // newest, previous, two back, three back, four back

  CDeinterlaceFilter();
  virtual ~CDeinterlaceFilter();
  CDeinterlaceFilter(const CDeinterlaceFilter &) = delete;
  CDeinterlaceFilter &operator=(const CDeinterlaceFilter &) = delete;

  // A new picture size (height: the doubled field height, the lines of a whole frame) empties
  // the history: the next four pictures give no output.
  void ResetFilterForSize(int width, int height);
  // The channel's noise-reduction level (1: strength 35, 2: strength 85, else none).
  void SetNoiseLevel(int level) { noiseLevel_ = level; }

  // Store the raw field at the write position of the history; false (nothing stored) when the
  // buffers cannot be had or raw holds fewer than rawBytes the field needs. filterMode 1: the
  // field is YUY2; 0: the device's 12-bit line format.
  bool StoreFieldByMarker(const uint8_t *raw, size_t rawBytes, int filterMode);
  bool StoreFieldAlternating(const uint8_t *raw, size_t rawBytes, int filterMode);

  // The output stages: kFilterWritten, kFilterHistoryNotFull or kFilterSameParity. Nothing is
  // written unless the result is kFilterWritten (outputBytes too small: kFilterHistoryNotFull).
  int DeinterlaceAdaptive(uint8_t *output, size_t outputBytes);
  int CopyFieldOutput(uint8_t *output, size_t outputBytes);

  // Scales the output when scale is set (the output holds width x height, it must have room for
  // the scaled picture; the size becomes the scaled one), then moves the history on by a field.
  // False when scaling was asked for and failed (the output is then not the scaled picture).
  bool AdvanceFieldHistory(bool scale, uint8_t *output, size_t outputBytes, int &width, int &height);
  // Scales the width x height output up in place (see FullSizeTarget); false when it does not
  // fit outputBytes or the work buffer cannot be had (the output is then unchanged).
  bool ScaleFullSize(uint8_t *output, size_t outputBytes, int &width, int &height);

  // The motion measure of field n against field n2 (the same parity, a frame older).
  int MeasureFieldDifference(const uint8_t *n, const uint8_t *n2) const;
  // In place in n against n2 (see the noise-reduction notes in the .cpp).
  void TemporalNoiseReduction(uint8_t *n, const uint8_t *n2, int strength) const;
  void WeaveFields(const uint8_t *top, const uint8_t *bottom, uint8_t *output) const;
  void AdaptiveWeave(const uint8_t *n, int nParity, const uint8_t *p, const uint8_t *n2, const uint8_t *p2,
                     uint8_t *output) const;

  // State for tests and diagnostics.
  int Mode() const { return mode_; }
  int LastMotion() const { return motion_; }
  int LastParity() const { return lastParity_; }
  int FieldHeight() const { return fieldHeight_; }
  int NoiseStrength() const { return noiseStrength_; }
  bool HasBuffers() const { return fields_[0] != nullptr; }
  size_t FieldBufferBytes() const { return fieldBytes_; }

  // Constants of the motion decisions.
  static constexpr int kLowMotionThreshold = 15;
  static constexpr int kHighMotionThreshold = 900;
  static constexpr int kStaticFieldLimit = 100;
  static constexpr int kLowMotionFieldLimit = 4;
  static constexpr int kStaticMode = 3;
  static constexpr int kLowMotionMode = 2;
  static constexpr int kHighMotionMode = 2;
  static constexpr int kDifferenceShift = 13;

 private:
  struct Field {
    uint8_t *pixels = nullptr;
    int parity = 0;
  };
  bool EnsureBuffers();
  void FreeBuffers();
  bool StoreField(const uint8_t *raw, size_t rawBytes, int filterMode, int parity);
  void ConvertPackedField(const uint8_t *raw, uint8_t *field) const;
  bool HistoryFull() const;
  void ReduceNoise();
  void DecideMode(int motion);
  size_t FieldPictureBytes() const { return static_cast<size_t>(fieldHeight_) * lineBytes_; }

  // History: the ring of field buffers and the slots that name its latest entries.
  uint8_t *fields_[kHistory] = {};
  int parities_[kHistory] = {};
  int writeIndex_ = 0;
  int slots_[kSlots] = {-1, -1, -1, -1, -1};  // ring indexes; -1 empty
  size_t fieldBytes_ = 0;
  uint8_t *work_ = nullptr;                   // the scaler's copy of the output
  size_t workBytes_ = 0;

  // Geometry.
  int width_ = 0;
  int height_ = 0;
  int fieldHeight_ = 0;
  size_t lineBytes_ = 0;
  bool geometrySet_ = false;

  int lastParity_ = kTopField;
  int noiseLevel_ = 0;
  int noiseStrength_ = 85;
  int mode_ = -1;
  int staticCount_ = 0;
  int lowMotionCount_ = 0;
  int motion_ = 0;
};

}  // namespace vexohw
