/*
 * Checks the UPnP XML parser against the shapes that gateway description replies take. A table of
 * small documents pairs each text with the error it must report and the tree it must yield, and
 * Dump flattens that tree into one string. Further tests cover how unknown entities are reported
 * on standard output, how the order list is encoded, child lookups, reference counting of node
 * handles and a stored real gateway reply. Every parse goes through ParseXmlText, and trees are
 * read back only through the node accessors and lookup helpers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "station/upnp/xml_parser.h"

namespace station {
namespace {

// The node in document order: name{items}, with @attribute[=value], 'text', !clear! and children.
std::string Dump(const XmlNode &node) {
  // An empty node prints as "", which the table uses to say that a parse yielded nothing; a node
  // without a name prints as #top.
  if (node.IsEmpty()) return "";
  std::string out = std::string(node.IsDeclaration() ? "?" : "") + (node.Name() ? node.Name() : "#top") + "{";
  bool first = true;
  for (int32_t entry : node.Order()) {
    if (!first) out += " ";
    first = false;
    // Each order entry packs an item index and a kind as index * 4 + kind; in the
    // OrderListRecordsDocumentOrder list, 6 gives 6 / 4 = 1 and 6 % 4 = 2, the second text item
    // 'u'.
    const int index = entry / 4;
    switch (entry % 4) {
      case kXmlChildItem: out += Dump(GetChildNodeAt(node, index)); break;
      case kXmlAttributeItem: {
        const XmlAttribute *attribute = node.Attribute(index);
        // An attribute without a value prints as the bare @name, one with a value as @name=value
        // with no quotes.
        out += "@" + attribute->name + (attribute->value ? "=" + *attribute->value : "");
        break;
      }
      case kXmlTextItem: out += "'" + std::string(node.Text(index)) + "'"; break;
      case kXmlClearItem: out += "!" + node.Clear(index)->value + "!"; break;
    }
  }
  return out + "}";
}

// Builds depth nested <a> elements, e.g. depth 2 gives <a><a></a></a>, for probing kMaxXmlDepth
// from either side.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

TEST(XmlParserTest, ParsesAsTheGatewayDescriptionsNeed) {
  struct Case {
    const char *what;
    std::string text;
    XmlError error;
    std::string tree;  // empty: the empty node
  };
  // Each case names what it shows, then gives the input, the error ParseXmlText must report and
  // Dump's expected output; an error case may still yield a tree, as the unclosed <a> does.
  const Case cases[] = {
      {"root after a declaration, entities decoded", "<?xml version=\"1.0\"?>\n<root><a>x &amp; y</a></root>", kXmlOk,
       "root{a{'x & y'}}"},
      {"text between children kept raw, text before an end tag decoded", "<root>p &amp; q<b/>r &lt; s</root>", kXmlOk,
       "root{'p &amp; q' b{} 'r < s'}"},
      {"all five entities, case ignored", "<root>&LT;&gt;&Amp;&apos;&quot;</root>", kXmlOk, "root{'<>&'\"'}"},
      {"trailing blanks of a text are cut", "<root>  t \r\n <a/></root>", kXmlOk, "root{'t' a{}}"},
      {"element left open closes with its parent", "<root><a>t</root>", kXmlEndTagMismatch, "root{a{'t'}}"},
      {"end tag of no open element", "<root><a></b></root>", kXmlUnmatchedEndTag, ""},
      {"attributes with and without values",
       "<root a b=\"x  y\" c='q' d=v e=\"&lt;\"/>", kXmlOk, "root{@a @b=x  y @c=q @d=v @e=<}"},
      {"an unclosed quote is plain text", "<root a=\"x></root>", kXmlOk, "root{@a=\"x}"},
      {"comment holding '>' is one clear section", "<root><!-- x > y --></root>", kXmlOk, "root{! x > y !}"},
      {"CDATA kept verbatim", "<root><![CDATA[<a>&amp;]]></root>", kXmlOk, "root{!<a>&amp;!}"},
      {"DOCTYPE before root", "<!DOCTYPE root><root/>", kXmlOk, "root{}"},
      {"no element named root: the last top-level one", "<a/><b>t</b>", kXmlOk, "b{'t'}"},
      {"root found without regard to case", "<ROOT>t</root>", kXmlOk, "ROOT{'t'}"},
      {"HTTP header before the document", "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n\r\n<root/>",
       kXmlOk, "root{}"},
      {"declaration alone is the result, its '?' dropped", "<?xml version=1.0 standalone='yes'?>", kXmlOk,
       "?xml{@version=1.0 @standalone=yes}"},
      {"elements open at the end of the text", "<root><a>dropped", kXmlOk, "root{a{}}"},
      {"end tag before any element", "</x><root/>", kXmlEndTagMismatch, ""},
      {"tag open without a name", "<root><>", kXmlMissingName, ""},
      {"declaration open without a name", "<root><?>", kXmlMissingName, ""},
      {"end-tag open without a name", "<root></ >", kXmlBadEndTag, ""},
      {"end tag not closed", "<root></root x>", kXmlBadEndTag, ""},
      {"'>' between elements", "<root> > </root>", kXmlUnexpectedToken, ""},
      {"'/>' between elements", "<root>/></root>", kXmlUnexpectedToken, ""},
      {"attribute without a value after '='", "<root a=></root>", kXmlUnexpectedToken, ""},
      {"comment never closed", "<root><!-- open</root>", kXmlUnmatchedEndTag, ""},
      {"nesting at the limit", Nested(kMaxXmlDepth), kXmlOk, ""},
      {"nesting over the limit", Nested(kMaxXmlDepth + 1), kXmlTooDeep, ""},
      {"name at the limit", "<" + std::string(kMaxXmlNameLength, 'n') + "/>", kXmlOk,
       std::string(kMaxXmlNameLength, 'n') + "{}"},
      {"name over the limit", "<" + std::string(kMaxXmlNameLength + 1, 'n') + "/>", kXmlNameTooLong, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    XmlError error = kXmlOk;
    const XmlNode result = ParseXmlText(c.text.c_str(), &error);
    EXPECT_EQ(error, c.error);
    // An empty expected tree means two things: for the kXmlOk cases (the deep ones) only
    // non-emptiness is checked, and for the error cases the result must be the empty node.
    if (c.error == kXmlOk && c.tree.empty()) {
      EXPECT_FALSE(result.IsEmpty());  // deep trees: parsed, not dumped
    } else {
      EXPECT_EQ(Dump(result), c.tree);
    }
  }
  // A null text yields the empty node, and the error pointer may be left out.
  EXPECT_TRUE(ParseXmlText(nullptr).IsEmpty());
}

TEST(XmlParserTest, UnknownEntitiesAreReportedAndKept) {
  // Unknown entities are printed to standard output, so it is captured for comparison; the third
  // line shows that a name with no ';' to end it is reported cut to 11 characters.
  testing::internal::CaptureStdout();
  const XmlNode root = ParseXmlText("<root>x&#65;y &nbsp; &unterminated-and-long</root>");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Dump(root), "root{'x&#65;y &nbsp; &unterminated-and-long'}");
  EXPECT_EQ(printed,
            "unknown escape character: '&#65;'\n"
            "unknown escape character: '&nbsp;'\n"
            "unknown escape character: '&unterminat'\n");
}

TEST(XmlParserTest, OrderListRecordsDocumentOrder) {
  const XmlNode root = ParseXmlText("<root a=\"1\">t<b/><!--c--><d/>u<e/></root>");
  // Attribute, text, child b, comment, child d, text, child e: as index * 4 + kind, children 0, 1
  // and 2 appear as 0, 4 and 8.
  EXPECT_EQ(root.Order(), (std::vector<int32_t>{1, 2, 0, 3, 4, 6, 8}));
  EXPECT_EQ(root.ChildCount(), 3);
  EXPECT_EQ(root.TextCount(), 2);
  EXPECT_EQ(root.ClearCount(), 1);
  EXPECT_EQ(root.AttributeCount(), 1);
  // A comment is kept as a clear section that also records its opening and closing markers.
  EXPECT_STREQ(root.Clear(0)->opening, "<!--");
  EXPECT_STREQ(root.Clear(0)->closing, "-->");
}

TEST(XmlParserTest, ChildLookups) {
  const XmlNode root = ParseXmlText("<root><u:device>1</u:device><Device>2</Device><other/><device>3</device></root>");
  EXPECT_EQ(CountChildNodes(root, "device"), 2);  // whole names only
  EXPECT_STREQ(FirstXmlText(FindChildNode(root, "device")), "1");  // the part after ':' counts here
  // position is where the search starts and, after a match, one past the matched child's index; a
  // failed search leaves it unchanged.
  int position = 0;
  // Names match without regard to case, so DEVICE finds u:device first.
  EXPECT_STREQ(FirstXmlText(FindChildNode(root, "DEVICE", &position)), "1");
  EXPECT_EQ(position, 1);
  EXPECT_STREQ(FirstXmlText(FindChildNode(root, "device", &position)), "2");
  EXPECT_EQ(position, 2);
  EXPECT_STREQ(FirstXmlText(FindChildNode(root, "device", &position)), "3");
  EXPECT_EQ(position, 4);
  EXPECT_TRUE(FindChildNode(root, "device", &position).IsEmpty());
  EXPECT_EQ(position, 4);
  // GetChildNode counts matches from 0 (u:device, Device, device), so 2 is the third match and 3
  // is past the end.
  EXPECT_STREQ(FirstXmlText(GetChildNode(root, "device", 2)), "3");
  EXPECT_TRUE(GetChildNode(root, "device", 3).IsEmpty());
  EXPECT_TRUE(GetChildNode(root, "device", -1).IsEmpty());
  // GetChildNodeAt indexes all four children whatever their names, so 2 is other and 4 is past the
  // end.
  EXPECT_STREQ(GetChildNodeAt(root, 2).Name(), "other");
  EXPECT_TRUE(GetChildNodeAt(root, 4).IsEmpty());
  // A child without text gives nullptr, not an empty string.
  EXPECT_EQ(FirstXmlText(GetChildNodeAt(root, 2)), nullptr);

  // A default-constructed node is the empty node; every helper accepts it and answers empty, zero
  // or null.
  const XmlNode empty;
  EXPECT_EQ(CountChildNodes(empty, "device"), 0);
  EXPECT_TRUE(FindChildNode(empty, "device").IsEmpty());
  EXPECT_TRUE(GetChildNodeAt(empty, 0).IsEmpty());
  EXPECT_EQ(FirstXmlText(empty), nullptr);
  EXPECT_EQ(empty.Name(), nullptr);
  EXPECT_TRUE(empty.Parent().IsEmpty());
}

TEST(XmlParserTest, NodesLiveWhileReferencedAndForgetReleasedParents) {
  XmlNode root = ParseXmlText("<root><a>kept</a></root>");
  XmlNode a = GetChildNode(root, "a", 0);
  EXPECT_EQ(a.Parent(), root);
  EXPECT_EQ(a.ReferenceCount(), 2);  // the root's child list and this handle
  // Releasing the root empties that handle and detaches its children: the child handle still holds
  // its node and text, but its parent becomes empty.
  ReleaseXmlNode(root);
  EXPECT_TRUE(root.IsEmpty());
  EXPECT_TRUE(a.Parent().IsEmpty());
  EXPECT_EQ(a.ReferenceCount(), 1);
  EXPECT_STREQ(FirstXmlText(a), "kept");
  ReleaseXmlNode(a);
  EXPECT_TRUE(a.IsEmpty());
}

TEST(XmlParserTest, ReadsTheDescriptionOfARealGateway) {
  // The fixture is a whole HTTP reply with its header, read in binary so that its bytes reach the
  // parser unchanged.
  std::ifstream in(std::string(UPNP_FIXTURES) + "/miniupnpd-rootdesc.http", std::ios::binary);
  std::stringstream reply;
  reply << in.rdbuf();
  // Starts at an error value so that the assertion below passes only if the parser stores kXmlOk
  // itself.
  XmlError error = kXmlEndTagMismatch;
  const XmlNode root = ParseXmlText(reply.str().c_str(), &error);
  ASSERT_EQ(error, kXmlOk);
  ASSERT_STREQ(root.Name(), "root");
  ASSERT_EQ(root.AttributeCount(), 2);
  EXPECT_EQ(root.Attribute(0)->name, "xmlns");
  EXPECT_EQ(root.Attribute(0)->value, "urn:schemas-upnp-org:device-1-0");
  EXPECT_STREQ(FirstXmlText(GetChildNode(GetChildNode(root, "specVersion", 0), "major", 0)), "1");
  XmlNode device = GetChildNode(root, "device", 0);
  // Walks three nested device levels, each reached through deviceList/device of the one before;
  // after the last step device may be empty and is not checked.
  for (const char *type : {"InternetGatewayDevice:1", "WANDevice:1", "WANConnectionDevice:1"}) {
    SCOPED_TRACE(type);
    ASSERT_FALSE(device.IsEmpty());
    EXPECT_EQ(std::string(FirstXmlText(GetChildNode(device, "deviceType", 0))),
              std::string("urn:schemas-upnp-org:device:") + type);
    device = GetChildNode(GetChildNode(device, "deviceList", 0), "device", 0);
  }
}

}  // namespace
}  // namespace station
