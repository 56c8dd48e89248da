/* capture_host: a small host of the capture library, written in C against the public header only.
 *
 * It does what a recording station does at start-up: splits the devices into their channels,
 * opens every channel, starts capture with the main, sub and QCIF streams consumed, and counts
 * what the three stream callbacks deliver, checking every frame header, and the channels whose
 * last video status was "signal". Then it prints one
 * "key=value" line per figure and exits 0 when every channel delivered video on every consumed
 * stream and every frame header was right.
 *
 *   capture_host [--seconds S] [--warmup S] [--timeout S] [--d1] [--streams main,sub,qcif] [--quality-level N]
 *
 *   --timeout S  without --seconds: wait at most S seconds (default 30) for video of every
 *                channel on every consumed stream, then stop.
 *   --seconds S  measure for S seconds after --warmup seconds (default 2): frames delivered,
 *                the pictures the library counted as dropped (GetDroppedPictures), CPU time
 *                (getrusage) and resident memory (/proc/self/status) of the process.
 *   --d1         de-interlace at full size: 704 x 576 pictures from 352 x 288 fields.
 *   --streams    the streams to consume (default all three).
 *   --quality-level N  every channel's noise reduction (Set_Video_Quality_Level: 0 off, 1 low,
 *                2 high), as a station sets it from its settings; without it the library's own
 *                default (off).
 *   --dump FILE  writes the first --dump-count (default 100) captured pictures of channel 0 that
 *                arrive with a signal after the warm-up, YUY2 one after the other, to FILE, and prints their
 *                size (dump_size=WxH) and count: the same pictures another program can be given.
 *
 * With VEXO_USBFLIB=libdevsim.so it runs on the device simulator (VEXO_DEVSIM picks its devices).
 */
#define _GNU_SOURCE
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include "vexohw.h"

enum { kMain, kSub, kQcif, kStreams };
static const char *const kStreamNames[kStreams] = {"main", "sub", "qcif"};

struct StreamCounts {
  atomic_long video[VEXO_MAX_CHANNELS];
  atomic_long audio;
  atomic_long bytes;
  atomic_long badHeaders;
  atomic_int width;
  atomic_int height;
};
static struct StreamCounts g_counts[kStreams];

/* Every frame: a valid header that describes what arrived. */
static void OnFrame(int channel, const uint8_t *frame, int length, int frameType, void *user) {
  struct StreamCounts *counts = (struct StreamCounts *)user;
  StreamFrameHeader header;
  if (!ReadStreamFrameHeaderBytes(frame, length < 0 ? 0 : (size_t)length, &header) ||
      header.magic != STREAM_FRAME_MAGIC || header.length != (uint32_t)length || header.frameType != frameType ||
      header.frameCheck != StreamFrameCheck(header.length, header.aux)) {
    atomic_fetch_add(&counts->badHeaders, 1);
    return;
  }
  atomic_fetch_add(&counts->bytes, length);
  if (header.kind == STREAM_KIND_AUDIO && frameType == FRAME_TYPE_AUDIO && header.aux == AUDIO_CODEC_PCM8) {
    atomic_fetch_add(&counts->audio, 1);
  } else if (header.kind == STREAM_KIND_VIDEO && (frameType == FRAME_TYPE_I || frameType == FRAME_TYPE_P) &&
             channel >= 0 && channel < VEXO_MAX_CHANNELS) {
    if (length > STREAM_FRAME_HEADER_SIZE) atomic_fetch_add(&counts->video[channel], 1);
    atomic_store(&counts->width, header.width);
    atomic_store(&counts->height, header.height);
  } else {
    atomic_fetch_add(&counts->badHeaders, 1);
  }
}

/* The latest video status of each channel: 1 signal, 2 no signal (0: none reported yet). */
static atomic_int g_status[VEXO_MAX_CHANNELS];

/* The captured pictures of channel 0 written for --dump, once the warm-up is over. */
static FILE *g_dump;
static atomic_int g_dumpOpen;  /* 1 while pictures are written */
static atomic_int g_dumpLeft;
static atomic_int g_dumpWidth, g_dumpHeight;

static void OnCaptured(int channel, const uint8_t *picture, int pixelFormat, int width, int height, void *user) {
  (void)pixelFormat;
  (void)user;
  if (channel != 0 || !atomic_load(&g_dumpOpen) || atomic_load(&g_dumpLeft) <= 0 || width <= 0 || height <= 0) return;
  /* Pictures with a signal only: the no-signal picture is neither the size nor the content. */
  if (atomic_load(&g_status[0]) != 1) return;
  /* Every picture of one size: a size change restarts nothing, it just ends the dump. */
  if (atomic_load(&g_dumpWidth) == 0) {
    atomic_store(&g_dumpWidth, width);
    atomic_store(&g_dumpHeight, height);
  } else if (atomic_load(&g_dumpWidth) != width || atomic_load(&g_dumpHeight) != height) {
    atomic_store(&g_dumpLeft, 0);
    return;
  }
  fwrite(picture, 2, (size_t)width * (size_t)height, g_dump);
  atomic_fetch_sub(&g_dumpLeft, 1);
}


static void OnStatus(int channel, int videoLost, void *user) {
  (void)user;
  if (channel >= 0 && channel < VEXO_MAX_CHANNELS) atomic_store(&g_status[channel], videoLost ? 2 : 1);
}

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double CpuSeconds(void) {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

static void Pause(double seconds) {
  struct timespec t = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
  nanosleep(&t, NULL);
}

/* A "Vm...:  1234 kB" figure of /proc/self/status; -1 when absent. */
static long StatusKb(const char *key) {
  FILE *f = fopen("/proc/self/status", "r");
  char line[256];
  long value = -1;
  const size_t n = strlen(key);
  if (!f) return -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, key, n) == 0 && line[n] == ':') value = strtol(line + n + 1, NULL, 10);
  fclose(f);
  return value;
}

static long Sum(const atomic_long *values, int count) {
  long sum = 0;
  for (int i = 0; i < count; ++i) sum += atomic_load(&values[i]);
  return sum;
}

/* What the library dropped so far, summed over the channels: whole pictures that found no free
   capture buffer, and main-stream pictures its lagging encoder could not take. */
static void DroppedPictures(int channels, long *captured, long *mainStream) {
  *captured = *mainStream = 0;
  for (int ch = 0; ch < channels; ++ch) {
    uint32_t c = 0, m = 0;
    if (GetDroppedPictures(ch, &c, &m) != 0) continue;
    *captured += (long)c;
    *mainStream += (long)m;
  }
}

static int ChannelsWithVideo(int stream, int channels) {
  int n = 0;
  for (int ch = 0; ch < channels; ++ch) n += atomic_load(&g_counts[stream].video[ch]) > 0;
  return n;
}

/* Every consumed stream delivered video of every channel. */
static int EveryChannelDelivered(const int *consume, int channels) {
  for (int s = 0; s < kStreams; ++s)
    if (consume[s] && ChannelsWithVideo(s, channels) < channels) return 0;
  return 1;
}

int main(int argc, char **argv) {
  double seconds = 0, warmup = 2, timeout = 30;
  int d1 = 0;
  int qualityLevel = -1; /* -1: left at the library's default */
  const char *dump = NULL;
  int dumpCount = 100;
  int consume[kStreams] = {1, 1, 1};
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : NULL;
    if (strcmp(arg, "--d1") == 0) {
      d1 = 1;
    } else if (value && strcmp(arg, "--seconds") == 0) {
      seconds = atof(value), ++i;
    } else if (value && strcmp(arg, "--warmup") == 0) {
      warmup = atof(value), ++i;
    } else if (value && strcmp(arg, "--timeout") == 0) {
      timeout = atof(value), ++i;
    } else if (value && strcmp(arg, "--quality-level") == 0) {
      qualityLevel = atoi(value), ++i;
    } else if (value && strcmp(arg, "--dump") == 0) {
      dump = value, ++i;
    } else if (value && strcmp(arg, "--dump-count") == 0) {
      dumpCount = atoi(value), ++i;
    } else if (value && strcmp(arg, "--streams") == 0) {
      for (int s = 0; s < kStreams; ++s) consume[s] = strstr(value, kStreamNames[s]) != NULL;
      ++i;
    } else {
      fprintf(stderr, "usage: %s [--seconds S] [--warmup S] [--timeout S] [--d1] [--streams main,sub,qcif] "
                      "[--quality-level N] [--dump FILE [--dump-count N]]\n",
              argv[0]);
      return 2;
    }
  }

  RegisterStreamDirectReadCallback(OnFrame, &g_counts[kMain]);
  RegisterSubStreamDirectReadCallback(OnFrame, &g_counts[kSub]);
  RegisterSubQCIFStreamDirectReadCallback(OnFrame, &g_counts[kQcif]);
  RegisterVideoStatusCallback(OnStatus, NULL);
  if (dump) {
    g_dump = fopen(dump, "wb");
    if (!g_dump) {
      perror(dump);
      return 1;
    }
    atomic_store(&g_dumpLeft, dumpCount);
    RegisterStreamReadCallback(OnCaptured, NULL);
  }
  ConfigSubChannelSplit(16, 2);
  const int devices = InitDSPs();
  const int channels = GetTotalChannels();
  printf("devices=%d\nchannels=%d\n", devices, channels);
  fflush(stdout);
  if (devices <= 0 || channels <= 0) {
    DeInitDSPs();
    return 1;
  }

  for (int ch = 0; ch < channels; ++ch) {
    ChannelOpen(ch);
  }
  /* As a host must before it starts the devices: asking for the board's version also switches
     picture completion on. On boards whose detection leaves it off (models 2, 5, 14, 41, ...) no
     picture would be completed until the supervisor re-initialised the device 20 s later. */
  printf("board_version=%d\n", GetSystem_Version(0));
  /* Every channel's picture settings before any device starts, as the station does: a channel
     set up after its device started would deliver its first pictures at the old size, and its
     three encoders would be made for that size and made again for the new one. */
  for (int ch = 0; ch < channels; ++ch) {
    SetRecoderFrameRate(ch, 25);  /* the main stream takes every picture */
    if (qualityLevel >= 0) Set_Video_Quality_Level(ch, qualityLevel);
    if (d1) {
      Set_DeInterlace_Enable(ch, 1);
      Set_FullSizeRecoder_Enable(ch, 1);
    }
  }
  for (int ch = 0; ch < channels; ++ch) {
    StartDsp(ch);
    StartVideoCapture(ch);
    if (consume[kMain]) Set_Main_Enable(ch, 0);
    if (consume[kSub]) Set_Sub_Enable(ch, 0);
    if (consume[kQcif]) Set_Sub_QCIF_Enable(ch, 0);
  }

  double cpu = 0, wall = 0;
  long before[kStreams] = {0, 0, 0};
  long droppedCaptured = 0, droppedMain = 0;
  const double start = Now();
  if (seconds > 0) {
    Pause(warmup);
    atomic_store(&g_dumpOpen, 1);
    for (int s = 0; s < kStreams; ++s) before[s] = Sum(g_counts[s].video, channels);
    DroppedPictures(channels, &droppedCaptured, &droppedMain);
    const double cpu0 = CpuSeconds(), wall0 = Now();
    Pause(seconds);
    cpu = CpuSeconds() - cpu0;
    wall = Now() - wall0;
    long captured = 0, main = 0;
    DroppedPictures(channels, &captured, &main);
    droppedCaptured = captured - droppedCaptured;
    droppedMain = main - droppedMain;
  } else {
    while (!EveryChannelDelivered(consume, channels) && Now() - start < timeout) Pause(0.02);
  }
  long window[kStreams];
  for (int s = 0; s < kStreams; ++s) window[s] = Sum(g_counts[s].video, channels) - before[s];
  const long rss = StatusKb("VmRSS"), hwm = StatusKb("VmHWM"), vsize = StatusKb("VmSize");
  int withSignal = 0;
  for (int ch = 0; ch < channels; ++ch) withSignal += atomic_load(&g_status[ch]) == 1;

  for (int ch = 0; ch < channels; ++ch) StopVideoCapture(ch);
  DeInitDSPs();
  if (g_dump) {
    RegisterStreamReadCallback(NULL, NULL);
    fclose(g_dump);
    printf("dump_size=%dx%d\ndump_pictures=%d\n", atomic_load(&g_dumpWidth), atomic_load(&g_dumpHeight),
           dumpCount - atomic_load(&g_dumpLeft));
  }

  long bad = 0;
  for (int s = 0; s < kStreams; ++s) {
    printf("%s_channels_with_video=%d\n", kStreamNames[s], ChannelsWithVideo(s, channels));
    printf("%s_video_frames=%ld\n", kStreamNames[s], Sum(g_counts[s].video, channels));
    printf("%s_audio_blocks=%ld\n", kStreamNames[s], atomic_load(&g_counts[s].audio));
    printf("%s_size=%dx%d\n", kStreamNames[s], atomic_load(&g_counts[s].width), atomic_load(&g_counts[s].height));
    if (seconds > 0) printf("%s_window_frames=%ld\n", kStreamNames[s], window[s]);
    bad += atomic_load(&g_counts[s].badHeaders);
  }
  printf("bad_headers=%ld\n", bad);
  printf("channels_with_signal=%d\n", withSignal);
  if (seconds > 0) {
    printf("window_seconds=%.3f\n", wall);
    printf("cpu_seconds=%.3f\n", cpu);
    printf("cpu_ms_per_channel_second=%.2f\n", 1000.0 * cpu / (wall * channels));
    printf("window_dropped_captured=%ld\nwindow_dropped_main=%ld\n", droppedCaptured, droppedMain);
  }
  printf("rss_kb=%ld\nhwm_kb=%ld\nvsize_kb=%ld\n", rss, hwm, vsize);
  return bad == 0 && EveryChannelDelivered(consume, channels) ? 0 : 1;
}
