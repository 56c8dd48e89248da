/* Public C interface of the capture library libvexohw.so.
 *
 * Every capture channel is addressed by a channel index. Conventions shared by the channel
 * exports (each declaration below gives its own results):
 *  - the index -1 returns VEXO_INVALID_HANDLE (0xC0000001) at once (ChannelOpen returns -1);
 *  - a valid index satisfies 0 <= index < GetTotalChannels() and index < 128; any other index
 *    has no effect and returns the export's failure value ("bad" below);
 *  - a valid channel that was never opened (no device) makes most exports do nothing; they still
 *    return their success value ("ok" below);
 *  - many setters return -1 on every path, also when they succeeded: do not treat -1 as failure.
 *
 * Threads: the exports are meant to be called from the host's threads (the station calls them
 * from its user-interface thread). Callbacks run on the library's own threads; see the callback
 * types. The library never raises errors to its host beyond these results.
 *
 * Pictures are YUY2 (bytes Y0, U, Y1, V per two pixels), width x height x 2 bytes, rows top to
 * bottom without padding.
 */
#ifndef VEXOHW_H
#define VEXOHW_H

#include <stddef.h>
#include <stdint.h>

#if defined(VEXOHW_BUILDING)
#define VEXOHW_API __attribute__((visibility("default")))
#else
#define VEXOHW_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every channel export for the index -1. */
#define VEXO_INVALID_HANDLE ((int)0xC0000001u)
/* Channel indexes run from 0 to VEXO_MAX_CHANNELS - 1. */
#define VEXO_MAX_CHANNELS 128
/* Size of the board information block that GetSystemBoardInfo copies. */
#define VEXO_BOARD_INFO_SIZE 2984

/* A window of the platform layer's handle table (0: none). */
typedef void *VexoWindowHandle;

typedef struct VexoRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} VexoRect;

/* On-screen text for SetOsdDisplayMode: position and a zero-terminated UTF-16 text. At most 127
 * bytes of its UTF-8 form are kept, so the library reads at most the 128 units of `text`. */
typedef struct VexoOsdText {
  int16_t x;
  int16_t y;
  uint16_t text[128];
} VexoOsdText;

typedef struct VexoOsdPosition {
  int16_t x;
  int16_t y;
} VexoOsdPosition;

/* Register read request of ReadReg. */
typedef struct VexoRegRequest {
  int32_t reserved;
  int32_t chip;     /* 0x30: the decoder page (page | 0x10) is selected first */
  int32_t reg;
  int32_t page;
  int32_t *value;   /* receives the value, or 0xFF when none arrived */
} VexoRegRequest;

/* ---- Encoded frames: the StreamFrameHeader --------------------------------------------------
 * Every frame an EncodedFrameCallback receives, video or audio, starts with this 28-byte header,
 * immediately followed by its payload. Hosts store it with the frame and send it on, so the layout
 * is fixed: every multi-byte field is little-endian, whatever the host's byte order; read and
 * write it with the two functions below rather than by casting a buffer.
 *
 *   offset type  field       video frame                        audio block
 *   0      u32   magic       STREAM_FRAME_MAGIC (400)           the same
 *   4      u32   length      28 + encoded bytes                 28 + samples
 *   8      u8    frameCheck  low byte of (byte 24 + byte 4)     the same (byte 24 is the codec)
 *   9      u8    frameType   FRAME_TYPE_I, _P, _B or _S         FRAME_TYPE_AUDIO
 *   10     u16   reserved    0; readers ignore it               0
 *   12     u32   frameSeq    the stream's sequence number       the same counter
 *   16     u32   timestamp   millisecond tick when framed       the same
 *   20     u16   width       encoded width                      u8 channels (1), u8 bits (8)
 *   22     u16   height      encoded height                     u16 sample rate (8000)
 *   24     u16   aux         main stream: audio samples per     codec: AUDIO_CODEC_PCM8
 *                            block of the device; sub and QCIF
 *                            streams: 50
 *   26     u16   kind        STREAM_KIND_VIDEO                  STREAM_KIND_AUDIO
 *
 * Video payload: one MPEG-4 Part 2 (Advanced Simple profile) frame of an elementary stream; the
 * first frame of a stream is an intra frame carrying the stream headers. Audio payload: unsigned
 * 8-bit PCM samples, mono, 8000 Hz.
 *
 * Sequence numbers: one counter per channel and stream, shared by its video frames and audio
 * blocks; each delivery carries the next value (the first after the start of capture is 1). A
 * video frame that would take it above 0xFFFFFFF0 carries 0 and restarts the count.
 */
#define STREAM_FRAME_HEADER_SIZE 28
#define STREAM_FRAME_MAGIC 400u

/* frameType: the encoder's frame kind, or an audio block. */
#define FRAME_TYPE_I 1      /* intra (key) frame */
#define FRAME_TYPE_B 2      /* bidirectional (never produced: the encoders make no B frames) */
#define FRAME_TYPE_P 3      /* predicted frame */
#define FRAME_TYPE_AUDIO 4  /* audio block */
#define FRAME_TYPE_S 10     /* sprite frame */

/* kind */
#define STREAM_KIND_VIDEO 1
#define STREAM_KIND_AUDIO 2

/* aux of an audio block: the codec of its samples. */
#define AUDIO_CODEC_ADPCM 49  /* IMA ADPCM (this library does not produce it) */
#define AUDIO_CODEC_PCM8 50   /* unsigned 8-bit PCM */

typedef struct StreamFrameHeader {
  uint32_t magic;
  uint32_t length;
  uint8_t frameCheck;
  uint8_t frameType;
  uint16_t reserved;
  uint32_t frameSeq;
  uint32_t timestamp;
  uint16_t width;   /* audio: byte 20 channels, byte 21 bits per sample */
  uint16_t height;  /* audio: sample rate */
  uint16_t aux;
  uint16_t kind;
} StreamFrameHeader;

#ifdef __cplusplus
static_assert(sizeof(StreamFrameHeader) == STREAM_FRAME_HEADER_SIZE, "StreamFrameHeader is 28 bytes");
static_assert(offsetof(StreamFrameHeader, frameSeq) == 12 && offsetof(StreamFrameHeader, kind) == 26,
              "StreamFrameHeader fields sit at their wire offsets");
#else
_Static_assert(sizeof(StreamFrameHeader) == STREAM_FRAME_HEADER_SIZE, "StreamFrameHeader is 28 bytes");
_Static_assert(offsetof(StreamFrameHeader, frameSeq) == 12 && offsetof(StreamFrameHeader, kind) == 26,
               "StreamFrameHeader fields sit at their wire offsets");
#endif

/* The check byte of a header: the low byte of (aux low byte + length low byte). */
static inline uint8_t StreamFrameCheck(uint32_t length, uint16_t aux) {
  return (uint8_t)((length & 0xFFu) + (aux & 0xFFu));
}

/* Little-endian fields of the header (the header is self-contained C, for any host). */
static inline void VexohwPutLe16(uint8_t *p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
static inline void VexohwPutLe32(uint8_t *p, uint32_t v) {
  VexohwPutLe16(p, (uint16_t)v);
  VexohwPutLe16(p + 2, (uint16_t)(v >> 16));
}
static inline uint16_t VexohwGetLe16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static inline uint32_t VexohwGetLe32(const uint8_t *p) {
  return (uint32_t)VexohwGetLe16(p) | ((uint32_t)VexohwGetLe16(p + 2) << 16);
}

/* Writes header into the 28 bytes at out, little-endian; the reserved field is written as 0. */
static inline void WriteStreamFrameHeaderBytes(const StreamFrameHeader *header, uint8_t *out) {
  VexohwPutLe32(out + 0, header->magic);
  VexohwPutLe32(out + 4, header->length);
  out[8] = header->frameCheck;
  out[9] = header->frameType;
  VexohwPutLe16(out + 10, 0);
  VexohwPutLe32(out + 12, header->frameSeq);
  VexohwPutLe32(out + 16, header->timestamp);
  VexohwPutLe16(out + 20, header->width);
  VexohwPutLe16(out + 22, header->height);
  VexohwPutLe16(out + 24, header->aux);
  VexohwPutLe16(out + 26, header->kind);
}

/* Reads a header from the first 28 of the size bytes at in. 1 when read; 0 (header untouched)
 * when in or header is null or size is below 28. The fields are taken as they are: check magic,
 * kind and length against what you received before trusting the payload. */
static inline int ReadStreamFrameHeaderBytes(const uint8_t *in, size_t size, StreamFrameHeader *header) {
  if (!in || !header || size < STREAM_FRAME_HEADER_SIZE) return 0;
  header->magic = VexohwGetLe32(in + 0);
  header->length = VexohwGetLe32(in + 4);
  header->frameCheck = in[8];
  header->frameType = in[9];
  header->reserved = VexohwGetLe16(in + 10);
  header->frameSeq = VexohwGetLe32(in + 12);
  header->timestamp = VexohwGetLe32(in + 16);
  header->width = VexohwGetLe16(in + 20);
  header->height = VexohwGetLe16(in + 22);
  header->aux = VexohwGetLe16(in + 24);
  header->kind = VexohwGetLe16(in + 26);
  return 1;
}

/* ---- Callbacks --------------------------------------------------------------------------------
 * A registration replaces the slot's previous function and user value; a null function stops
 * that delivery. Registrations may happen before InitDSPs and survive DeInitDSPs. When a
 * Register... call returns, a call of the slot's previous function that was in progress has
 * ended and the previous function is not called again, so the host may then free what its user
 * value points to. A callback may register again from inside itself; it must not call
 * DeInitDSPs, StopDsp or StopAllDSPs.
 */

/* An encoded frame of one channel: a StreamFrameHeader followed by its payload.
 * Thread: video frames on the stream's encoder thread of the channel's device, audio blocks on
 * the device's event thread (a capture thread at time-critical priority: return quickly), under
 * the library's delivery lock of that stream.
 * Data: `frame` (length bytes, the whole frame with its header) belongs to the library and is
 * valid only during the call: copy what you keep. frameType is the header's frame type code.
 * One slot each for the main, the sub and the QCIF stream. */
typedef void (*EncodedFrameCallback)(int channel, const uint8_t *frame, int length, int frameType, void *user);

/* A picture of one channel, YUY2, width x height x 2 bytes.
 * Thread: captured pictures on the device's completion thread, previewed pictures on the
 * library's preview thread (both time-critical), each under the slot's own lock.
 * Data: `picture` belongs to the library and is valid only during the call. */
typedef void (*RawFrameCallback)(int channel, const uint8_t *picture, int pixelFormat, int width, int height,
                                 void *user);

/* The channel's signal came or went: videoLost 1 = no signal, 0 = signal.
 * Thread: the device's completion thread, under the slot's own lock. */
typedef void (*VideoStatusCallback)(int channel, int videoLost, void *user);

/* Stored-only function pointers (RegisterLogRecordCallback, RegisterDrawFun): never called. */
typedef void (*VexoUnusedCallback)(void);

/* A message of the library for its user, with an OK button: "usbflib.dll is no find!" (no
 * caption: the USB bridge library could not be loaded when this library was loaded, so no device
 * will be found) or "Don't Find Video Chip" (caption "Search Video chip": a device without a video
 * decoder, once per device). The library does not wait for the user.
 * Thread: whichever thread raised it: the host's thread inside InitDSPs, ReInit_Video_Derive or
 * RegisterMessageBoxCallback, or a device's USB reader thread (time-critical) when it
 * re-initialises a device. It must not block for long and must not call back into the library
 * other than to register again: a user-interface host posts the texts to its own thread and shows
 * them there.
 * Data: text and caption (empty when none) are UTF-8, zero-terminated, valid only during the
 * call. */
typedef void (*VexoMessageBoxCallback)(const char *text, const char *caption, void *user);

/* ---- Library frame ------------------------------------------------------------------------- */

/* Finds, provisions and starts the capture devices. -1 when already initialised, else the
 * number of devices (0 when none works, also when the USB bridge library could not be loaded
 * when this library was loaded). */
VEXOHW_API int InitDSPs(void);
/* Stops and deletes every device; the library is then as freshly loaded and InitDSPs may run
 * again. 1. */
VEXOHW_API int DeInitDSPs(void);
/* Split numbering off: the device count; on: the sum of the devices' channel counts. */
VEXOHW_API int GetTotalChannels(void);
VEXOHW_API int GetTotalDSPs(void);
/* Switches split numbering on with n + 1 channels per device for 1 <= n <= 7 (mode not 1),
 * else 4. 1. */
VEXOHW_API int ConfigSubChannelSplit(int count, int mode);
/* The handle (equal to the index) or -1 (also for the index -1). */
VEXOHW_API int ChannelOpen(int index);
/* -1 (VEXO_INVALID_HANDLE for -1). */
VEXOHW_API int ChannelClose(int handle);
/* 1, also for a bad index. */
VEXOHW_API int StartDsp(int index);
VEXOHW_API int StopDsp(int index);
/* -1 on success. */
VEXOHW_API int StartVideoCapture(int index);
/* -1; also clears the library's capture-active flag for all channels. */
VEXOHW_API int StopVideoCapture(int index);
VEXOHW_API int StopAllDSPs(void);
VEXOHW_API int ReStartAllDSPs(void);
/* Nothing; 0. */
VEXOHW_API int StartDMA(int index);
VEXOHW_API int StopDMA(int index);
VEXOHW_API int ReStartDsp(int index);

/* Callback registrations. -1, except RegisterRAWStreamDirectCallback: 0. */
VEXOHW_API int RegisterStreamDirectReadCallback(EncodedFrameCallback callback, void *user);
VEXOHW_API int RegisterSubStreamDirectReadCallback(EncodedFrameCallback callback, void *user);
VEXOHW_API int RegisterSubQCIFStreamDirectReadCallback(EncodedFrameCallback callback, void *user);
/* Every captured picture. */
VEXOHW_API int RegisterStreamReadCallback(RawFrameCallback callback, void *user);
/* Every previewed picture. */
VEXOHW_API int RegisterRAWStreamDirectCallback(RawFrameCallback callback, void *user);
VEXOHW_API int RegisterVideoStatusCallback(VideoStatusCallback callback, void *user);
/* Nothing is stored. -1. */
VEXOHW_API int RegisterLogRecordCallback(VexoUnusedCallback callback, void *user);
/* The library's messages for its user (see VexoMessageBoxCallback); null stops them (they then go
 * only to the debug output). Messages raised while no callback was registered, such as the bridge
 * library's at load, are kept (the first 4) and passed to the callback before this returns, on the
 * calling thread. Once it returns, the previous callback is not called again. 0. */
VEXOHW_API int RegisterMessageBoxCallback(VexoMessageBoxCallback callback, void *user);

/* Stream consumers of a channel: release 0 adds one, any other value removes one (never below
 * 0). A stream is encoded and delivered only while it has a consumer. 0. */
VEXOHW_API int Set_Main_Enable(int index, int release);
VEXOHW_API int Set_Sub_Enable(int index, int release);
VEXOHW_API int Set_Sub_QCIF_Enable(int index, int release);
/* Marks the channel's device link down (power-down broadcast). 0. */
VEXOHW_API int Set_Sys_PowerDown(int index, int value);
/* Nothing; -1. */
VEXOHW_API int Test(int index);

/* ---- Preview ------------------------------------------------------------------------------- *
 * Window handles. A VexoWindowHandle is a handle of the platform layer's window table
 * (platform/window_handles.h, libvexoplatform.so), never a pointer the library dereferences. To
 * preview into a window the host registers a video target behind a handle and passes that handle
 * to StartVideoPreview:
 *  - Qt hosts: a plat::ui::VideoWidget (platform/ui/video_widget.h, libvexoui.so) registers itself
 *    when constructed; pass widget->Handle(). It paints the latest picture on the UI thread.
 *  - Without a display: a plat::HeadlessVideoTarget (platform/headless_target.h) records what
 *    is presented; pass target.Handle().
 *  - Any other plat::VideoTarget: plat::RegisterWindow(target) gives the handle;
 *    plat::UnregisterWindow(handle) before the target is destroyed.
 * A handle that is 0, unknown or unregistered is no window: nothing is drawn, and the channel's
 * pictures still reach the previewed-picture callback. Pictures are drawn on the library's preview
 * thread; a target must accept Present from that thread.
 */

/* Preview of the channel into window within rect (null rect: empty). -1. */
VEXOHW_API int StartVideoPreview(int index, VexoWindowHandle window, const VexoRect *rect, int unused1, int unused2,
                                 int unused3);
VEXOHW_API int StopVideoPreview(int index);
/* bad 0, ok 1. */
VEXOHW_API int SetPreview(int index, int on);
VEXOHW_API int UpdateVideoPreview(void);
VEXOHW_API int SetPreviewOverlayMode(int mode);
VEXOHW_API int SetOverlayColorKey(uint32_t colorKey);
/* 0..2: surface colour mode and drawing by surface; 3: drawing without surfaces. 0. */
VEXOHW_API int SetDisplayCard_Mode(int mode);
/* The picture shown for channels without signal (one for all channels), from a BMP file. 1. */
VEXOHW_API int SetDefaultDisplayPicture(int index, const char *bmpPath);

/* ---- Picture, standard, rate and encoder settings -------------------------------------------- */

VEXOHW_API int SetVideoPara(int index, int brightness, int contrast, int saturation, int hue);
/* standard 2: 576 lines, other: 480 lines. bad -1, ok 0. */
VEXOHW_API int SetVideoStandard(int index, int standard);
/* Commits pending settings when the channel serves sub-channel 0 of its device: 1, else 0. */
VEXOHW_API int SetVideoChangeProperty(int index);
VEXOHW_API int SetEncoderPictureFormat(int index, int format);
VEXOHW_API int SetVideoFrameRate(int index, int framesPerSecond);
VEXOHW_API int SetIBPMode(int index, int pattern, int unused1, int unused2, int framesPerSecond);
VEXOHW_API int SetDefaultQuant(int index, int quantI, int quantP, int quantB);
VEXOHW_API int SetBitrateControlMode(int index, int mode);
VEXOHW_API int SetupBitrateControl(int index, int bitRate);
VEXOHW_API int SetRecoderFrameRate(int index, int framesPerSecond);
VEXOHW_API int SetVideoRecQA(int index, int quality);
VEXOHW_API int Set_Video_Quality_Level(int index, int level);
VEXOHW_API int Set_DeInterlace_Enable(int index, int on);
VEXOHW_API int Set_FullSizeRecoder_Enable(int index, int on);
VEXOHW_API int CaptureIFrame(int index);
/* These two and SetAudioPreview check the index against 0..127 only. */
VEXOHW_API int SetStreamType(int index, int type);
VEXOHW_API int GetStreamType(int index, uint16_t *type);
VEXOHW_API int GetCurrentVideoFormat(int index, int *captureMode, int *standard, int *width, int *height);
VEXOHW_API int Change_Video_OVSW(int index, int value);
VEXOHW_API int SetVideoSharp(int index, int value);

/* ---- On-screen text ------------------------------------------------------------------------ */

VEXOHW_API int SetOsd(int index, int on);
/* text null: no text; timePosition null: no time. -1. */
VEXOHW_API int SetOsdDisplayMode(int index, int unused1, int unused2, int unused3, const VexoOsdText *text,
                                 const VexoOsdPosition *timePosition);
VEXOHW_API int SetOsdColor(int index, uint32_t color1, uint32_t color2);

/* ---- Masks and motion flags ---------------------------------------------------------------- */

/* count 1..10 rectangles (copied), else -1. 1. */
VEXOHW_API int SetupMask(int index, const VexoRect *rects, int count);
VEXOHW_API int StopMask(int index);
VEXOHW_API int StartMotionDetection(int index);
VEXOHW_API int StopMotionDetection(int index);
VEXOHW_API int AdjustMotionDetectPrecision(int index, int value, int unused1, int unused2);

/* ---- Audio --------------------------------------------------------------------------------- */

VEXOHW_API int SetAudioPreview(int index, int on);
VEXOHW_API int SetAudioVolume(int index, int volume);
VEXOHW_API int GetAudioSampleRate(int index, int *rate);
VEXOHW_API int ChangeAudioSampleRate(int index, int rate);

/* ---- Snapshots and pictures ---------------------------------------------------------------- */

/* Copies the channel's last captured picture: 16-bit width, 16-bit height (host byte order),
 * then the YUY2 pixels; *outSize := bytes written. bufferSize is the capacity of buffer: when
 * the picture does not fit, nothing is copied, *outSize := the size needed and the result is -1.
 * A null buffer gives *outSize 0 and -1. ok 0. */
VEXOHW_API int GetOriginalImage(int index, uint8_t *buffer, int bufferSize, int *outSize);
/* Pictures of the channel dropped since it was opened, by stage: *captured := whole pictures read
 * off the device that found no free capture buffer (the library's completion fell behind);
 * *mainStream := pictures the main stream could not take because its encoder was five pictures
 * behind. Either pointer may be null. ok 0, bad channel -1. */
VEXOHW_API int GetDroppedPictures(int index, uint32_t *captured, uint32_t *mainStream);
VEXOHW_API int LoadYUVFromBmpFile(const char *path, uint8_t *buffer, int bufferSize, int *width, int *height);
VEXOHW_API int SaveYUVToBmpFile(const char *path, const uint8_t *picture, int width, int height);
/* Frames are only pushed through callbacks: *length := 0. -1. */
VEXOHW_API int ReadStreamData(int index, void *unused1, int *length, int unused2);

/* ---- Device and board information ---------------------------------------------------------- */

VEXOHW_API int GetSystem_Version(int index);
VEXOHW_API int GetHardWare_Version(int index);
VEXOHW_API int GetBoardInfo(int index, int *channelCount, int unused);
VEXOHW_API int GetBoardInfoEx(int index, int *boardValue, char name[64]);
/* Copies the VEXO_BOARD_INFO_SIZE-byte board information block; bufferSize is the capacity of
 * buffer. 0; -1 (nothing copied) when buffer is null or smaller than the block. */
VEXOHW_API int GetSystemBoardInfo(void *buffer, int bufferSize);
VEXOHW_API int Get_DSP_TotalChnnel(int index);
VEXOHW_API int GetInit_Video_Status(int index);
VEXOHW_API int SetInit_Video_Status(int index, int value);
VEXOHW_API int ReInit_Video_Derive(int index);
VEXOHW_API int ReOpen_USB_Device(int index);
VEXOHW_API int GetSysDeviceID(int index);

/* ---- Register, zone and EEPROM access ------------------------------------------------------ */

VEXOHW_API int ReadReg(int index, VexoRegRequest *request);
VEXOHW_API int WriteReg(int index, int unused1, int unused2, int reg, int unused3, const uint8_t *value);
VEXOHW_API int WriteZone(int index, int zone, int offset, int length, const uint8_t *data);
/* The device's zone buffer (valid until the next zone operation on the device) or null. */
VEXOHW_API const uint8_t *ReadZone(int index, int zone, int offset, int count);
VEXOHW_API int SYS_EE_UA_SIZE(int index);
VEXOHW_API int SYS_EE_UA_READ(int index, uint8_t *buffer, int length);
VEXOHW_API int SYS_EE_UA_WRITE(int index, const uint8_t *buffer, int length);

/* ---- Board-indexed exports (board 0 .. board count - 1) ------------------------------------ */

VEXOHW_API int StartVideoOutput(int board, int outputChannel);
VEXOHW_API int GpioInit(int board, int value);
VEXOHW_API int GpioSetData(int board, int data);
VEXOHW_API int GpioGetData(int board, int *data);

/* ---- Exports that do nothing --------------------------------------------------------------- */

/* 0. */
VEXOHW_API int SetDefaultDisplayLanguage(void);
VEXOHW_API int UpdateVideoPreviewEx(void);
VEXOHW_API int GetVideoPreviewModeInfo(void);
VEXOHW_API int SetVideoPreviewIndex(void);
VEXOHW_API int ConfigVideoEncode(void);
VEXOHW_API int SetPreviewOsdMode(void);
VEXOHW_API int LowLevelVideoPreview(void);
VEXOHW_API int AddVideoPreviewModeInfo(void);
VEXOHW_API int ConfigDvrLevel(void);
VEXOHW_API int ForceVideoFormat(void);
VEXOHW_API int ConfigAutoAdjust(void);
VEXOHW_API int GBI2CWrite(void);
VEXOHW_API int SetImageStream(void);
VEXOHW_API int AdjustForLargeChannles(void);
/* VEXO_INVALID_HANDLE for the index -1, else -1. */
VEXOHW_API int GetVideoPara(int index);
VEXOHW_API int SetLogo(int index);
VEXOHW_API int StopLogo(int index);
VEXOHW_API int SetLogoDisplayMode(int index);
VEXOHW_API int SetupMotionDetection(int index);
VEXOHW_API int MotionAnalyzer(int index);
/* Stores the pair, which is never called. 0. */
VEXOHW_API int RegisterDrawFun(int unused, VexoUnusedCallback callback, void *user);
/* Stores the pair, which nothing uses. 0. */
VEXOHW_API int RegisterMessageNotifyHandle(VexoWindowHandle window, intptr_t value);

#ifdef __cplusplus
}
#endif

#endif /* VEXOHW_H */
