/*
 * Picks a record file's reader from the text after the last dot of the final path component. Only
 * '/' is treated as a separator.
 */
#include "record_file_kind.h"

#include <strings.h>

namespace vexoplay {

std::string_view PathExtension(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // A dot inside a directory name is ignored, so "a.b/c" has no extension.
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

RecordFileKind KindOfRecordFile(std::string_view path) {
  const std::string_view extension = PathExtension(path);
  if (extension == ".mp4") return RecordFileKind::kRawStream;
  // The size check stops a longer extension such as ".avis" from being taken as ".avi".
  if (extension.size() == 4 && strncasecmp(extension.data(), ".avi", 4) == 0) return RecordFileKind::kAvi;
  return RecordFileKind::kUnknown;
}

}  // namespace vexoplay
