// The idle picture "bk.dll" a user may put in the program folder, read as the station's channel
// views read it (for a YUY2 surface and for a 32-bit one) and as the remote client's video windows
// read it. The input is the whole file. A picture that is used is 320 x 240 and fills the
// surface's buffer exactly.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <QGuiApplication>

#include "main_window.h"
#include "station/app/idle_picture.h"

namespace {

// A fresh folder for one input's file, removed with it afterwards (libFuzzer may end the process
// without running exit handlers).
class InputFolder {
 public:
  InputFolder() {
    char name[] = "/tmp/idle_picture_fuzz.XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    path_ = name;
  }
  ~InputFolder() {
    std::remove(File().c_str());
    std::remove(path_.c_str());
  }
  const std::string &Path() const { return path_; }
  std::string File() const { return path_ + "/" + station::app::kIdlePictureFile; }

 private:
  std::string path_;
};

}  // namespace

// The client's built-in picture is drawn with text, which needs the application's fonts.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "idle_picture_fuzz";
  static char *argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const InputFolder folder;
  std::FILE *file = std::fopen(folder.File().c_str(), "wb");
  if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();

  for (const bool yuy2 : {false, true}) {
    const station::app::IdlePicture idle = station::app::LoadIdlePicture(folder.Path() + "/", yuy2);
    if (idle.buffer.size() != static_cast<size_t>(station::app::kIdleWidth) * station::app::kIdleHeight * 4) __builtin_trap();
    if (idle.loaded && (idle.width != station::app::kIdleWidth || idle.height != station::app::kIdleHeight)) __builtin_trap();
  }
  const QImage image = client::app::LoadIdlePicture(folder.Path());
  if (!image.isNull() && (image.width() != 320 || image.height() != 240)) __builtin_trap();
  return 0;
}
