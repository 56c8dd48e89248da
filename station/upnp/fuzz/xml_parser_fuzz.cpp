// libFuzzer target of the XML parser: a gateway's device description is outside input. The input
// is parsed as text and the result walked the way the UPnP client walks it. Run with
// -close_fd_mask=1: unknown entities are reported on the standard output.
#include <cstddef>
#include <cstdint>
#include <string>

#include "station/upnp/xml_parser.h"

namespace {

void Walk(const station::XmlNode &node, int depth) {
  if (node.IsEmpty() || depth > station::kMaxXmlDepth + 1) return;
  (void)station::FirstXmlText(node);
  (void)station::CountChildNodes(node, "device");
  (void)station::GetChildNode(node, "deviceType", 0);
  for (int i = 0; i < node.AttributeCount(); ++i) (void)node.Attribute(i)->value;
  for (int i = 0; i < node.ChildCount(); ++i) {
    station::XmlNode child = station::GetChildNodeAt(node, i);
    if (!(child.Parent() == node)) __builtin_trap();
    Walk(child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);  // parsed up to its first zero
  station::XmlError error = station::kXmlOk;
  station::XmlNode root = station::ParseXmlText(text.c_str(), &error);
  if (!root.IsEmpty() && error != station::kXmlOk && error != station::kXmlEndTagMismatch) __builtin_trap();
  Walk(root, 0);
  station::XmlNode child = station::GetChildNodeAt(root, 0);
  station::ReleaseXmlNode(root);
  if (!child.IsEmpty() && !child.Parent().IsEmpty()) __builtin_trap();  // the parent link does not own
  return 0;
}
