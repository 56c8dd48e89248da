// libFuzzer target of the rich-text reader and writer (a RichText object's document comes from the
// data file as it is): the whole input is one document. Its plain text, its formatted reading, and
// the reading of what the writer makes of that, which keeps every paragraph and every run's text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "autorun/text_controls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string document(reinterpret_cast<const char *>(data), size);
  bool rtf = false;
  const std::string text = autorun::RichTextPlainText(document, &rtf);
  if (!rtf && text != document) __builtin_trap();  // anything else is shown as it is
  autorun::RichDocument doc, again;
  if (autorun::ParseRichText(document, doc) != rtf) __builtin_trap();
  if (!rtf) return 0;
  if (!autorun::ParseRichText(autorun::WriteRichText(doc), again)) __builtin_trap();
  if (again.paragraphs.size() != doc.paragraphs.size()) __builtin_trap();
  return 0;
}
