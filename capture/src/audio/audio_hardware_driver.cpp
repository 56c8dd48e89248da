/*
 * Implements the audio-only board's driver. The constructor probes the default sound output and
 * opens four looping outputs, and CreateBuffers fills each channel's five slots. CompleteFrame
 * walks a channel's slots from its take index and takes each ready buffer. A taken buffer is
 * deinterleaved into per-channel areas, and each channel with capture on is coded by its ADPCM
 * coder. The coded block is copied behind a frame header and handed to the main and sub stream
 * callbacks. The areas, coders and frame area are reused for every channel and buffer without a
 * lock, so frame completions must not overlap.
 */
#include "audio_hardware_driver.h"

#include <new>

#include "channel_table.h"
#include "platform/clock.h"
#include "stream_delivery.h"
#include "vexo_cap_app.h"

namespace vexohw {
namespace {

// Bits per sample go into the high byte of the header's width field: 16 for the main stream, 8 for
// the sub stream.
constexpr uint8_t kMainStreamBits = 16;
constexpr uint8_t kSubStreamBits = 8;

// The one format used both to probe the sound device and to open every output.
constexpr plat::WaveFormat kOutputFormat{1, kAudioSampleRate, 8};

}  // namespace

StreamFrameHeader AdpcmFrameHeader(uint32_t codedBytes, uint8_t bitsPerSample, uint32_t frameSeq,
                                   uint32_t timestamp) {
  // Starts from the common audio header, then replaces the width, codec and check for ADPCM.
  StreamFrameHeader h = AudioFrameHeader(codedBytes, frameSeq, timestamp);
  // Low byte is the channel count and high byte the bits, so bitsPerSample 16 puts 0x10 in the
  // high byte.
  h.width = static_cast<uint16_t>(kAudioChannels | (bitsPerSample << 8));
  h.aux = AUDIO_CODEC_ADPCM;
  // The check covers length and aux, so it is computed again after aux changes.
  h.frameCheck = FrameCheck(h.length, h.aux);
  return h;
}

CAudioHardwareDriver::CAudioHardwareDriver() {
  soundOutput_ = SoundOutputAvailable(kOutputFormat);
  // Without a sound output the outputs stay null, so Output returns null and WriteOutput refuses
  // every write.
  if (!soundOutput_) return;
  for (auto &output : outputs_) {
    output = LoopingSoundBuffer::Create(kOutputFormat, kSoundOutputBytes);
    if (output) output->SetVolume(plat::kFullVolume);
  }
}

CAudioHardwareDriver::~CAudioHardwareDriver() = default;

bool CAudioHardwareDriver::CreateBuffers() {
  bool complete = true;
  for (auto &channel : buffers_) {
    for (size_t slot = 0; slot < channel.size(); ++slot) {
      // Existing slots are kept, so a second call only fills gaps. The slot index is passed as the
      // buffer's id.
      if (!channel[slot]) channel[slot].reset(new (std::nothrow) CAudioBuffer(static_cast<int>(slot)));
      // Any empty slot, or a buffer without data memory, makes the result false, but the buffers
      // already created stay.
      complete = complete && channel[slot] && channel[slot]->Data();
    }
  }
  return complete;
}

CAudioBuffer *CAudioHardwareDriver::Buffer(int channel, int slot) const {
  if (channel < 0 || channel >= kBufferChannels || slot < 0 || slot >= kBuffersPerChannel) return nullptr;
  return buffers_[static_cast<size_t>(channel)][static_cast<size_t>(slot)].get();
}

void CAudioHardwareDriver::SetStreamInfo(int audioChannel, ChannelStreamInfo *stream) {
  if (audioChannel >= 0 && audioChannel < kAudioDriverChannels) streams_[static_cast<size_t>(audioChannel)] = stream;
}

void CAudioHardwareDriver::CompleteFrame(int channel) {
  if (channel < 0 || channel >= kBufferChannels) return;
  int &take = takeIndex_[static_cast<size_t>(channel)];
  // The start is fixed, so each slot is tried once per call. With take 3, the order is slots 3, 4,
  // 0, 1, 2; taking slot 4 sets take to 0.
  const int start = take;
  for (int i = 0; i < kBuffersPerChannel; ++i) {
    const int slot = (start + i) % kBuffersPerChannel;
    CAudioBuffer *buffer = Buffer(channel, slot);
    // A slot that is not ready is skipped rather than waited for.
    if (!buffer || !buffer->TryTake()) continue;
    take = (slot + 1) % kBuffersPerChannel;
    CompleteBuffer(*buffer);
    buffer->ReleaseBothSides();  // clears the ready marker: the buffer is the producer's again
  }
}

void CAudioHardwareDriver::CompleteBuffer(const CAudioBuffer &buffer) {
  // 640 steps of 4 channels give 2560 bytes, so a requested length of 2560 or less is refused.
  constexpr size_t kBlockBytes = static_cast<size_t>(kAudioDriverSteps) * kAudioDriverChannels;
  // The block never reaches the buffer's last byte, its ready marker.
  if (!buffer.Data() || buffer.RequestedLength() <= kBlockBytes) return;
  Split(buffer.Data());
  for (size_t j = 0; j < kAudioDriverChannels; ++j) {
    const ChannelStreamInfo *stream = streams_[j];
    if (!stream || !stream->captureOn.load()) continue;
    // Encode codes only the first 320 of the 640 split samples and returns 0 when the coder has no
    // codec, which skips delivery.
    const int bytes = coders_[j].Encode(areas_[j]);
    if (bytes > 0) Deliver(stream->openIndex.load(), coders_[j].Output().first(static_cast<size_t>(bytes)));
  }
}

void CAudioHardwareDriver::Split(const uint8_t *block) {
  // Byte 4*i+j goes to area j at position i, so areas 0 to 3 each receive 640 samples and areas 4
  // to 7 are never written.
  for (size_t i = 0; i < kAudioDriverSteps; ++i)
    for (size_t j = 0; j < kAudioDriverChannels; ++j) areas_[j][i] = block[kAudioDriverChannels * i + j];
}

void CAudioHardwareDriver::Deliver(int handle, std::span<const uint8_t> block) {
  // The coded bytes are copied once. Only the header is rewritten for each stream kind, because
  // the bits and the sequence differ.
  if (!InTable(handle) || block.size() > CAudioCode::kOutputBytes) return;
  std::copy(block.begin(), block.end(), frame_.begin() + kStreamFrameHeaderBytes);
  CVexoCapApp &app = TheApp();
  for (StreamKind kind : {StreamKind::kMain, StreamKind::kSub}) {
    const auto k = static_cast<size_t>(kind);
    plat::CsLock hold(app.deliveryLocks[k]);
    CallbackSlot<EncodedFrameCallback> &slot = app.streams[k];
    if (!slot.IsSet()) continue;
    const uint8_t bits = kind == StreamKind::kMain ? kMainStreamBits : kSubStreamBits;
    // Each stream kind and handle has its own sequence counter. The header length is 28 plus the
    // coded bytes.
    const StreamFrameHeader header = AdpcmFrameHeader(static_cast<uint32_t>(block.size()), bits,
                                                      NextAudioSequence(SequenceCounter(kind, handle)), plat::TickCount());
    WriteStreamFrameHeader(header, frame_.data());
    slot.Invoke(handle, static_cast<const uint8_t *>(frame_.data()), static_cast<int>(header.length),
                static_cast<int>(FRAME_TYPE_AUDIO));
  }
}

bool CAudioHardwareDriver::WriteOutput(int output, std::span<const uint8_t> samples) {
  LoopingSoundBuffer *buffer = Output(output);
  if (!buffer || samples.size() < kSoundWriteBytes) return false;
  // Only the first 660 bytes are written, and any further bytes are ignored.
  return buffer->Write(samples.first(kSoundWriteBytes));
}

LoopingSoundBuffer *CAudioHardwareDriver::Output(int output) const {
  if (output < 0 || output >= kSoundOutputs) return nullptr;
  return outputs_[static_cast<size_t>(output)].get();
}

}  // namespace vexohw
