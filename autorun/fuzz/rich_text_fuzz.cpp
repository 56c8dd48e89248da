// libFuzzer target of the plain text of a rich-text document (a RichText object's document comes
// from the data file as it is): the whole input is one document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "autorun/text_controls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string document(reinterpret_cast<const char *>(data), size);
  bool rtf = false;
  const std::string text = autorun::RichTextPlainText(document, &rtf);
  if (!rtf && text != document) __builtin_trap();  // anything else is shown as it is
  return 0;
}
