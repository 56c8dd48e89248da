#include "audio_preview.h"

#include "vexo_cap_app.h"
#include "video_hardware_driver.h"

namespace vexohw {
namespace {

// The audio codec's registers: page select, then the rate register.
constexpr uint8_t kCodecPageRegister = 0xFF;
constexpr uint8_t kCodecPage = 4;
constexpr uint8_t kCodecRateRegister = 0;
constexpr uint8_t kCodecRate44100 = 0x0C;
constexpr uint8_t kCodecRate8000 = 9;

// The chip address of the board model's audio codec; 0 when it has none.
uint8_t AudioCodecChip(uint8_t model) {
  switch (model) {
    case 10: case 26: case 28: case 29: case 44: case 45: case 46:
      return 0x3C;
    case 14: case 15: case 17: case 20: case 22: case 23: case 24: case 41: case 42:
      return 0x2C;
    default:
      return 0;
  }
}

// ---- The library's player ------------------------------------------------------------------------

// Guarded by TheApp().audioOutputLock. A plain pointer: it must still be usable when the library
// is unloaded at process exit, after other statics may have gone.
CWaveOut *g_waveOut = nullptr;

void DeleteWaveOut() {
  delete g_waveOut;
  g_waveOut = nullptr;
}

class PreviewOutputService final : public AudioOutputService {
 public:
  void Open(int samplesPerSecond) override { OpenAudioOutput(samplesPerSecond); }
  void Close() override { CloseAudioOutput(); }
};

}  // namespace

bool OpenAudioOutput(int samplesPerSecond) {
  plat::CsLock hold(TheApp().audioOutputLock);
  TheApp().audioSampleRate = samplesPerSecond;
  DeleteWaveOut();  // a player still open is closed first
  g_waveOut = new CWaveOut(1, samplesPerSecond, 8);
  return g_waveOut->Open();
}

void CloseAudioOutput() {
  plat::CsLock hold(TheApp().audioOutputLock);
  DeleteWaveOut();
}

void WriteAudioPreview(const uint8_t *data, size_t samples) {
  plat::CsLock hold(TheApp().audioOutputLock);
  if (g_waveOut && data) g_waveOut->Write(data, samples);
}

CWaveOut *CurrentWaveOut() { return g_waveOut; }

int ProgramAudioSampleRate(CVideoHardwareDriver &device, int samplesPerSecond) {
  const uint8_t chip = AudioCodecChip(device.BoardModel());
  if (chip == 0) return kDefaultAudioSampleRate;
  const bool high = samplesPerSecond == kCodecSampleRate;
  // The codec's page register is shared with the decoder settings on the same chip.
  plat::CsLock hold(device.DecoderLock());
  device.WriteDeviceRegister(chip, kCodecPageRegister, kCodecPage);
  device.WriteDeviceRegister(chip, kCodecRateRegister, high ? kCodecRate44100 : kCodecRate8000);
  return high ? kCodecSampleRate : kDefaultAudioSampleRate;
}

AudioOutputService &AudioPreviewService() {
  static PreviewOutputService service;
  return service;
}

}  // namespace vexohw
