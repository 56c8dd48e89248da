// Leak-checker suppressions of the media tests (this program only): once GStreamer's plugins for
// MP4 and MP3 are loaded, GLib's load-time quark table (16 KiB, kept for the process) shows as a
// leak, and GLib has no frame pointers for a narrower match. Overrides the weak default of the
// test application, whose fontconfig entry is kept.
extern "C" __attribute__((used)) const char *__lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libglib-2.0.so\n";
}
