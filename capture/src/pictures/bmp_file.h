// 24-bit BMP pictures: the suite's reader and writer (common/picture), under the names the
// capture library uses.
#pragma once

#include "picture/bmp_file.h"

namespace vexohw {

using picture::BmpRowStride;
using picture::kBmpFileHeaderBytes;
using picture::kBmpHeaderBytes;
using picture::kBmpInfoHeaderBytes;
using picture::kBmpMaxSide;
using picture::ReadBmpFile;
using picture::ReadBmpStream;
using picture::RgbPicture;
using picture::WriteBmpFile;

}  // namespace vexohw
