// The audio preview: the library keeps one wave-out player (CWaveOut) on the machine's sound output
// from InitDSPs to DeInitDSPs, and DispatchAudio writes to it every block of the one channel chosen
// with SetAudioPreview. The player's event thread takes back the blocks the output has played and
// frees them. The audio sample rate change (ChangeAudioSampleRate) programs the
// device's audio codec and opens the player again at the rate now in effect.
//
// Locks: the library's audio-output lock guards the current player: its opening and closing (host
// threads) and every write (the event threads of all devices). Inside the player a second lock
// serialises open, close and write, and the queue lock guards the count of queued blocks against
// the wave event thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "capture_services.h"
#include "platform/audio_out.h"
#include "platform/sync.h"
#include "platform/wave_player.h"

namespace vexohw {

class CVideoHardwareDriver;

inline constexpr int kMaxQueuedAudioBlocks = 10;  // beyond this many, new blocks are dropped
inline constexpr int kCodecSampleRate = 44100;     // the one other rate a codec takes

// The library's player: the platform's wave player with the preview's queue limit.
class CWaveOut : public plat::WavePlayer {
 public:
  CWaveOut(int channels, int samplesPerSecond, int bitsPerSample)
      : plat::WavePlayer(channels, samplesPerSecond, bitsPerSample, kMaxQueuedAudioBlocks) {}
};

// The library-wide player. All three take the library's audio-output lock.
// Stores the rate as the library's audio sample rate, replaces the player by a new one of
// 1 channel, that rate and 8 bits, and opens it; whether the open succeeded.
bool OpenAudioOutput(int samplesPerSecond);
void CloseAudioOutput();
// Queues the samples to the player when one exists (the device event threads).
void WriteAudioPreview(const uint8_t *data, size_t samples);
// The current player (the audio-output lock held), null when none exists.
CWaveOut *CurrentWaveOut();

// Writes the sample rate to the device's audio codec and returns the rate now in effect: 44100
// when asked for and the board has a codec, otherwise 8000.
int ProgramAudioSampleRate(CVideoHardwareDriver &device, int samplesPerSecond);

// The audio preview as the library's audio output service (install with SetAudioOutputService).
AudioOutputService &AudioPreviewService();

}  // namespace vexohw
