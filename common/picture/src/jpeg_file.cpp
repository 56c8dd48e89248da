#include "picture/jpeg_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>


namespace picture {

namespace {

// The library's standard error manager with its error exit replaced: the message is formatted
// and control returns to the writer's recovery point instead of ending the process.
struct ErrorManager {
  jpeg_error_mgr base;  // first: the library sees only this part
  std::jmp_buf recovery;
  char message[JMSG_LENGTH_MAX];
};
static_assert(JMSG_LENGTH_MAX == 200);

// Called by the library on a fatal error. Nothing between the recovery point and here has a
// destructor, so the jump skips no clean-up.
void ErrorExit(j_common_ptr cinfo) {
  auto *errors = reinterpret_cast<ErrorManager *>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->recovery, 1);
}

// Closes a file the writer opened after a failure and removes what it wrote, so no truncated
// picture stays behind under the snapshot's name. A device or pipe is only closed.
void DiscardPartialFile(std::FILE *file, const char *path) {
  struct stat info {};
  const bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
  std::fclose(file);
  if (regular) unlink(path);
}

}  // namespace

// No object with a destructor lives in this function: the library's error exit jumps back into
// it (setjmp/longjmp), and the file handle the jump must see is volatile.
int WriteRgbJpeg(const char *path, const uint8_t *picture, int width, int height, int quality, std::string *error) {
  if (!path || !picture || width <= 0 || height <= 0) return 0;

  jpeg_compress_struct cinfo;
  ErrorManager errors;
  std::FILE *volatile file = nullptr;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = ErrorExit;
  errors.message[0] = '\0';
  if (setjmp(errors.recovery)) {
    if (error) error->assign(errors.message);
    jpeg_destroy_compress(&cinfo);
    if (file) DiscardPartialFile(file, path);
    return 0;
  }
  jpeg_create_compress(&cinfo);

  file = std::fopen(path, "wb");
  if (!file) {
    if (error) error->assign("Can't open ").append(path);
    jpeg_destroy_compress(&cinfo);
    return 0;
  }
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);

  const size_t stride = static_cast<size_t>(width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    // The library reads the rows and never writes them.
    JSAMPROW row = const_cast<JSAMPLE *>(picture + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The file destination flushed and checked its writes; a failing close still loses data.
  std::FILE *written = file;
  file = nullptr;
  if (std::fclose(written) != 0) {
    unlink(path);
    return 0;
  }
  return 1;
}

}  // namespace picture
