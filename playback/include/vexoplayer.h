/* VexoPlayer (libvexoplayer.so): plays the suite's record files and live streams on numbered
   ports and hands every decoded picture to the host.

   A host addresses a player by port, 0..127; any other port number is refused (the export returns
   its failure value and changes nothing). Exports return 1 on success and 0 on failure unless the
   comment says otherwise. The library sets itself up when it is loaded (port table, port timer)
   and shuts down on Play_RealeseDDraw or unload; after Play_RealeseDDraw every export that needs
   a port refuses.

   Threads: every export may be called from any host thread. Each player runs a thread of its own;
   the library's 1 ms port timer runs on the process clock's timer thread.

   The four exports that other platforms decorate (_Play_GetFileTimeEx@4, _Play_SetSearchIndex@4,
   _Play_Set_Speed@8, _SetDisplayCard_Mode@4) are exported here under their plain names
   Play_GetFileTimeEx, Play_SetSearchIndex, Play_Set_Speed and SetDisplayCard_Mode. */
#ifndef VEXOPLAYER_H
#define VEXOPLAYER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXOPLAYER_API __attribute__((visibility("default")))

/* Window handle: the platform's opaque handle of a host window (a video target, a message port). */
typedef void *PlayWindowHandle;

/* Stream open modes of a port (Play_SetStreamOpenMode). */
#define PLAY_STREAM_NONE 1     /* no stream player is created (the initial mode) */
#define PLAY_STREAM_REALTIME 2 /* frames shown as soon as they are complete */
#define PLAY_STREAM_PACED 3    /* frames shown paced by their timestamps; byte position kept */

/* Player kinds (Play_Set_Speed's answer for a stream player). */
#define PLAY_KIND_FILE 1

/* Pixel format of every decoded picture: YUY2 (Y0 U Y1 V per pair of pixels, top row first). */
#define PLAY_PIXEL_YUY2 3

#define PLAY_SDK_VERSION 49
#define PLAY_PORT_COUNT 128

/* What the decode callback is told about a picture (16 bytes). */
typedef struct PlayDecodedFrameInfo {
  int32_t width;
  int32_t height;
  int32_t reserved;    /* not filled */
  int32_t pixelFormat; /* always PLAY_PIXEL_YUY2 */
} PlayDecodedFrameInfo;

/* Called once for every decoded video picture of every port, also for pictures decoded but not
   shown while a seek or a step back runs. Thread: the port's player thread, while it holds the
   library's decode-callback lock, so calls for all ports are serialised. Ownership: picture
   (size = width x height x 2 bytes) and info belong to the library and are valid only during the
   call; copy what you keep. user is the value given to Play_SetFileRefCallBack; reserved is 0. */
typedef void (*PlayDecodeCallback)(int port, const uint8_t *picture, int size, const PlayDecodedFrameInfo *info,
                                   intptr_t user, intptr_t reserved);
/* Stored and never called. */
typedef void (*PlayDisplayCallback)(void);
/* Stored; only tested for null when indexing reaches the end of a file. */
typedef void (*PlayFileRefCallback)(void);

/* Ignored value; returns 1. The drawing set-up is done when the library loads. */
VEXOPLAYER_API int Play_InitDDraw(intptr_t unused);
/* Shuts the library down: stops the port timer, closes every port's player. Call once when the
   host exits, from a host thread (never from the decode callback); later calls do nothing. */
VEXOPLAYER_API int Play_RealeseDDraw(void);
/* Replaces the port's player by a file player of path (copied; the caller keeps it). 0 when the
   file cannot be opened: the port is then empty, its previous player gone. */
VEXOPLAYER_API int Play_OpenFile(int port, const char *path);
/* Closes and deletes the port's player of any kind; the port becomes empty. Waits for the
   player's thread; never call it from the decode callback. */
VEXOPLAYER_API int Play_CloseFile(int port);
/* Starts the port's player drawing into window (kept until the player closes; the window must
   stay registered or go away through the platform's window table). 1 also for an empty port. */
VEXOPLAYER_API int Play_Play(int port, PlayWindowHandle window);
/* Stops the port's active player (a file player closes its file). Waits for the player thread. */
VEXOPLAYER_API int Play_Stop(int port);
/* File player: 0 pauses, non-zero plays. Stream player: non-zero pauses, 0 resumes. */
VEXOPLAYER_API int Play_Pause(int port, int flag);
/* Active file player: speed step + 1 (at most 64) / - 1 (at least -64). */
VEXOPLAYER_API int Play_Fast(int port);
VEXOPLAYER_API int Play_Slow(int port);
/* Active file player: shows the next video frame, then pauses. */
VEXOPLAYER_API int Play_OneByOne(int port);
/* Active paced stream player: restarts its parser on an empty buffer at this byte count. */
VEXOPLAYER_API int Play_SetPlayPos(int port, uint32_t position);
/* Active paced stream player: low 32 bits of the bytes its parser consumed; otherwise 0. */
VEXOPLAYER_API uint32_t Play_GetPlayPos(int port);
/* The port posts message (wParam the port, lParam 0) to window once per opened file when a file
   player reaches its end; the message goes to the window's own thread. Returns 1. */
VEXOPLAYER_API int Play_SetFileEndMsg(int port, PlayWindowHandle window, uint32_t message);
/* Port ignored; the volume is not changed. Returns 1. */
VEXOPLAYER_API int Play_SetVolume(int port, uint32_t volume);
/* Only the sound port's audio is played: Play_StopSound sets none, Play_PlaySound this port. */
VEXOPLAYER_API int Play_StopSound(void);
VEXOPLAYER_API int Play_PlaySound(int port);
/* When the port's open mode is 2 or 3: replaces the port's player by a stream player with an
   input buffer of at least bufferSize bytes; 0 when that fails (the port is then empty). In mode 1
   nothing happens and the result is 1. reserved1 and reserved2 are ignored. */
VEXOPLAYER_API int Play_OpenStream(int port, intptr_t reserved1, intptr_t reserved2, uint32_t bufferSize);
/* Active stream player: appends length bytes of data (copied before the call returns). 0 when
   refused (full, paused, not open) or when the port has no active stream player. */
VEXOPLAYER_API int Play_InputData(int port, const uint8_t *data, uint32_t length);
/* Active stream player: ends its thread; the player stays in the port. */
VEXOPLAYER_API int Play_CloseStream(int port);
/* Returns 1; nothing else. */
VEXOPLAYER_API int Play_GetCaps(void);
/* Active file player: file time in milliseconds; otherwise 0. */
VEXOPLAYER_API uint32_t Play_GetFileTime(int port);
/* Active file player: seeks to ms milliseconds after the first frame; the seek's result. */
VEXOPLAYER_API int Play_SetPlayedTime(int port, uint32_t ms);
/* Active file player: played milliseconds / current index / playable index entries / frames per
   second estimated from the first 50 index entries; otherwise 0. */
VEXOPLAYER_API uint32_t Play_GetPlayedTime(int port);
VEXOPLAYER_API uint32_t Play_GetPlayedFrames(int port);
VEXOPLAYER_API uint32_t Play_GetFileTotalFrames(int port);
VEXOPLAYER_API uint32_t Play_GetCurrentFrameRate(int port);
/* Writes nothing; returns 1 (Play_SetPicQuality is the same function). */
VEXOPLAYER_API int Play_CaptureImage(int port, const char *path);
/* Active file player: seeks to index entry index; 0 when it is not indexed yet. */
VEXOPLAYER_API int Play_SetCurrentFrameNum(int port, uint32_t index);
/* Active file player: steps back count frames. */
VEXOPLAYER_API int Play_OneByOneBack(int port, uint32_t count);
/* Sets / reads the port's stream open mode (PLAY_STREAM_*); the value is not checked. */
VEXOPLAYER_API int Play_SetStreamOpenMode(int port, int mode);
VEXOPLAYER_API int Play_GetStreamOpenMode(int port);
/* File player with a known picture size: writes *width and *height and returns 1; otherwise 0
   and nothing is written. */
VEXOPLAYER_API int Play_GetPictureSize(int port, int *width, int *height);
/* Port ignored: low word of the audio output's volume; 0 when no output is open. */
VEXOPLAYER_API uint32_t Play_GetVolume(int port);
/* Both values ignored; returns 1. */
VEXOPLAYER_API int Play_SetPicQuality(int port, const char *path);
/* Values ignored; returns 1. */
VEXOPLAYER_API int Play_BackFast(int port, intptr_t unused1, intptr_t unused2);
/* Always 0; the library keeps no error text. */
VEXOPLAYER_API int Play_GetLastError(int port);
/* As Play_SetFileEndMsg, but returns 0. */
VEXOPLAYER_API int Play_SetBackFastEndMsg(int port, PlayWindowHandle window, uint32_t message);
/* Active file player: seeks to ratio x playable entries. */
VEXOPLAYER_API int Play_SetPlayPosEx(int port, float ratio);
/* Port ignored: replaces the library's one decode callback (null: none). Returns 1. */
VEXOPLAYER_API int Play_SetDecCallBack(int port, PlayDecodeCallback callback);
/* Port ignored: stores the display callback (never called). Returns 1. */
VEXOPLAYER_API int Play_SetDisplayCallBack(int port, PlayDisplayCallback callback);
/* Port ignored: stores the file-reference callback and the user value every decode callback
   gets. Returns 1. */
VEXOPLAYER_API int Play_SetFileRefCallBack(int port, PlayFileRefCallback callback, intptr_t user);
/* Active player: draws its last picture again; 0 without a window or picture. */
VEXOPLAYER_API int Play_RefreshPlay(int port);
/* Returns PLAY_SDK_VERSION (49). */
VEXOPLAYER_API int Play_GetSdkVersion(void);
/* Measures a file without touching any port: whole seconds for a ".avi" path, otherwise the
   milliseconds between the first and the last frame of a raw frame stream; 0 when nothing could
   be measured. The path is only read during the call. */
VEXOPLAYER_API uint32_t Play_GetFileTimeEx(const char *path);
/* Active file player: lets its ticks run (background indexing and frame timing). */
VEXOPLAYER_API int Play_SetSearchIndex(int port);
/* Active file player: speed step := step (result 1); active stream player: nothing changes and
   the result is its kind (2 or 3); otherwise 0. */
VEXOPLAYER_API int Play_Set_Speed(int port, int step);
/* 0: display card mode 0 and GDI drawing off; 2: display card mode 2 (RGB surfaces only); any
   other value: GDI drawing on. Returns 0. */
VEXOPLAYER_API int SetDisplayCard_Mode(int mode);

#ifdef __cplusplus
}
#endif

#endif /* VEXOPLAYER_H */
