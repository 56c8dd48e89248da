// The decoder class tree of the players: every player owns one video decoder (MPEG-4 frames to
// YUY2 pictures, xvid_decoder.h) and one audio decoder (ADPCM blocks to samples,
// adpcm_decoder.h). The bases carry only the virtual destructor, so a player can hold either kind
// by its base.
#pragma once

namespace vexoplay {

class CDecoder {
 public:
  virtual ~CDecoder() = default;
};

class CVideoDecoder : public CDecoder {};

class CAudioDecoder : public CDecoder {};

}  // namespace vexoplay
