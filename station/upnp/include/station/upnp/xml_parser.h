// A small, forgiving XML parser for one job: reading the device description an internet gateway
// sends. It turns one zero-terminated 8-bit text into a tree of reference-counted element nodes
// and is walked with child lookups by name and index and with the first text of an element.
//
// Forgiving means: elements may be left open (an enclosing end tag closes them), a declaration
// such as "<?xml ...?>" is an element that is never closed (all that follows becomes its
// children), attributes may lack values, comments, CDATA, <PRE>, <Script> and <!DOCTYPE> sections
// are kept verbatim as "clear" sections, and the five predefined entities are decoded.
//
// The text comes from the network, so the parser bounds what it builds: nesting deeper than
// kMaxXmlDepth and element names longer than kMaxXmlNameLength end the parse with an error.
//
// Ownership: an XmlNode is a handle to shared node data; copies add a reference and the data lives
// while any handle (or its parent's child list) refers to it. A node's parent link does not own
// the parent: once the parent is gone, Parent() is the empty node. Nodes are not synchronised;
// one tree belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace station {

// Outcome codes of a parse. Only kXmlOk and kXmlEndTagMismatch give a tree.
enum XmlError : int {
  kXmlOk = 0,
  kXmlEndTagMismatch = 1,   // an end tag did not match the element it closed (tolerated)
  kXmlMissingName = 4,      // a tag open or declaration open not followed by a name
  kXmlBadEndTag = 5,        // an end-tag open not followed by a name and a tag close
  kXmlUnmatchedEndTag = 7,  // an end tag matched no open element, or a clear section is unclosed
  kXmlUnexpectedToken = 8,  // a token that does not fit where it stands
  kXmlTooDeep = 9,          // elements nested deeper than kMaxXmlDepth
  kXmlNameTooLong = 10,     // an element name longer than kMaxXmlNameLength
};

inline constexpr int kMaxXmlDepth = 256;
inline constexpr size_t kMaxXmlNameLength = 1023;

// One row of the clear-section table: comments, CDATA and the like, kept verbatim.
struct XmlClearTag {
  const char *opening;  // compared without regard to case
  const char *closing;
};

struct XmlAttribute {
  std::string name;
  std::optional<std::string> value;  // none for an attribute written without '='
};

struct XmlClear {
  const char *opening;  // from the clear-tag table
  std::string value;    // the text between opening and closing
  const char *closing;
};

// Kinds of the entries of a node's order list: entry = index within its own array * 4 + kind.
enum XmlItemKind : int { kXmlChildItem = 0, kXmlAttributeItem = 1, kXmlTextItem = 2, kXmlClearItem = 3 };

struct XmlNodeData;

class XmlNode {
 public:
  XmlNode() = default;
  explicit XmlNode(std::shared_ptr<XmlNodeData> data) : data_(std::move(data)) {}

  bool IsEmpty() const { return data_ == nullptr; }
  // The element's name; nullptr for the empty node and for the unnamed node of a whole document.
  const char *Name() const;
  // Set for an element opened by "<?".
  bool IsDeclaration() const;
  // The element this one is a child of; the empty node when none or when it no longer exists.
  XmlNode Parent() const;

  int ChildCount() const;
  int TextCount() const;
  int ClearCount() const;
  int AttributeCount() const;
  // Items by index; nullptr (or the empty node) out of range.
  const char *Text(int index) const;
  const XmlClear *Clear(int index) const;
  const XmlAttribute *Attribute(int index) const;
  // Document order of the children, attributes, texts and clear sections (see XmlItemKind).
  const std::vector<int32_t> &Order() const;
  // Handles that refer to this node's data (its parent's child list counts as one).
  long ReferenceCount() const { return data_.use_count(); }

  const std::shared_ptr<XmlNodeData> &Data() const { return data_; }
  bool operator==(const XmlNode &other) const { return data_ == other.data_; }

 private:
  std::shared_ptr<XmlNodeData> data_;
};

// Parses text and returns its element named "root" (case ignored), looked for among the top-level
// elements and, behind a declaration, among the declaration's children; without one, the last
// element looked at. The empty node for a null text or a failed parse. error (optional) receives
// the outcome code.
XmlNode ParseXmlText(const char *text, XmlError *error = nullptr);

// Children whose whole name equals name, case ignored; 0 for the empty node.
int CountChildNodes(const XmlNode &node, const char *name);
// The first child from *position on (from 0 when position is null) whose name equals name, case
// ignored; a child name holding ':' is compared by its part after the first ':'. On a find,
// *position becomes the child's index + 1; otherwise it is left alone and the result is empty.
XmlNode FindChildNode(const XmlNode &node, const char *name, int *position = nullptr);
// The index-th (from 0) child FindChildNode finds from position 0; empty when there are fewer.
XmlNode GetChildNode(const XmlNode &node, const char *name, int index);
// The child at index of the children, whatever its name; empty when out of range.
XmlNode GetChildNodeAt(const XmlNode &node, int index);
// The node's first text; nullptr when it has none.
const char *FirstXmlText(const XmlNode &node);
// Drops the reference node holds and makes it the empty node.
void ReleaseXmlNode(XmlNode &node);

// The text up to length (or its end) with "&lt;", "&gt;", "&amp;", "&apos;" and "&quot;" (case
// ignored) decoded. Any other entity is reported on the standard output and kept as written.
std::string DecodeXmlEntities(std::string_view text, size_t length);

}  // namespace station
