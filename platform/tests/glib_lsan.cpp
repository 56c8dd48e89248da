// Leak-checker suppressions of the test programs that load GStreamer (link this file into the
// program): once GStreamer's plugins are loaded, GLib's load-time quark table (kept for the
// process) shows as a leak, and GLib has no frame pointers for a narrower match. Overrides the
// weak default of the Qt test application, whose fontconfig and web engine entries are kept.
extern "C" __attribute__((used)) const char *__lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libQt6WebEngineCore\nleak:libglib-2.0.so\n";
}
