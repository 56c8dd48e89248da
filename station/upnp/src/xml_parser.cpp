// The parser reads the text in place with a tokenizer (NextXmlToken) and one recursive element
// routine (ParseXmlElement); only names, texts and values are copied into the tree.
#include "station/upnp/xml_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace station {

// Shared data behind an XmlNode handle. A node owns its children through their handles, while the
// parent link is weak, so the tree holds no reference cycle and is freed when the last handle to
// its top goes.
struct XmlNodeData {
  std::optional<std::string> name;  // none for the node of a whole document
  // Set for an element opened with "<?". Such a node drops a trailing '?' from a last attribute
  // name or an unquoted value.
  bool isDeclaration = false;
  std::weak_ptr<XmlNodeData> parent;
  std::vector<XmlNode> children;
  std::vector<std::string> texts;
  std::vector<XmlClear> clears;
  std::vector<XmlAttribute> attributes;
  // One entry per item added to the four lists above, in document order, each holding the item's
  // index times four plus its kind, so the interleaving of children, texts, clears and attributes
  // can be rebuilt. For example, the third attribute (index 2) gets 8 plus the attribute kind.
  std::vector<int32_t> order;
};

namespace {

// Tried in this order; the opening text is compared without regard to case.
constexpr XmlClearTag kClearTags[] = {
    {"<![CDATA[", "]]>"}, {"<PRE>", "</PRE>"}, {"<Script>", "</Script>"}, {"<!--", "-->"}, {"<!DOCTYPE", ">"},
};

enum TokenKind : int {
  kText = 0,
  kQuotedText = 1,
  kTagOpen = 2,
  kEndTagOpen = 3,
  kTagClose = 4,
  kEquals = 5,
  kDeclarationOpen = 6,
  kEmptyElementClose = 7,
  kClearOpen = 8,
  kEndOfText = 9,
};

// A token is a span of the parsed text given by start and length, never a copy. View cuts it out
// of the same text the state holds.
struct XmlToken {
  size_t start = 0;
  size_t length = 0;
  TokenKind kind = kEndOfText;
  // Set only for kClearOpen and points into kClearTags, so the parser knows which closing text to
  // search for.
  const XmlClearTag *clear = nullptr;
  std::string_view View(std::string_view text) const { return text.substr(start, length); }
};

constexpr size_t kNone = std::string_view::npos;

// Shared by every recursion level of one parse: all levels advance the one position, and error and
// pendingEndTag carry results back up the call chain.
struct XmlParseState {
  std::string_view text;
  size_t position = 0;
  XmlError error = kXmlOk;
  size_t pendingEndTag = kNone;  // where the name of an end tag still to be matched starts
  // True only until the first ParseXmlElement call, which reads the top node starting in content
  // rather than inside a tag.
  bool firstCall = true;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// strncasecmp runs only after the sizes are found equal, so it compares exactly that many
// characters of each view, and the views need no terminating null.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ::strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Reads one token at the current position and moves the position past it, skipping leading blanks.
// At the end of the text it returns kEndOfText with start at the text's end and length zero.
XmlToken NextXmlToken(XmlParseState &state) {
  std::string_view text = state.text;
  size_t &pos = state.position;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  XmlToken token;
  token.start = pos;
  if (pos >= text.size()) return token;  // kEndOfText

  // Clear openings are checked before single characters, so "<!--" or "<![CDATA[" becomes
  // kClearOpen rather than kTagOpen. Case is ignored, so "<pre>" also opens a clear section.
  for (const XmlClearTag &row : kClearTags) {
    if (StartsWithNoCase(text.substr(pos), row.opening)) {
      token.kind = kClearOpen;
      token.length = std::strlen(row.opening);
      token.clear = &row;
      pos += token.length;
      return token;
    }
  }

  const char c = text[pos];
  const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
  auto fixed = [&](TokenKind kind, size_t length) {
    token.kind = kind;
    token.length = length;
    pos += length;
    return token;
  };
  switch (c) {
    case '"':
    case '\'': {
      // The scan also stops at '<', so a quote left open inside a tag cannot swallow the markup
      // after it. For "abc< with no closing quote, no quoted token is made and the quote and abc
      // are read as ordinary text.
      size_t end = pos + 1;
      while (end < text.size() && text[end] != c && text[end] != '<') ++end;
      if (end < text.size() && text[end] == c) {
        token.kind = kQuotedText;
        // The token keeps both quotes; ParseXmlElement strips them when it takes the value.
        token.length = end + 1 - pos;
        pos = end + 1;
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
        return token;
      }
      break;  // read as ordinary text from the quote on
    }
    case '/':
      // A '/' that is not followed by '>' is ordinary text.
      if (next == '>') return fixed(kEmptyElementClose, 2);
      break;
    case '<':
      if (next == '/') return fixed(kEndTagOpen, 2);
      // Because "<?" gives kDeclarationOpen, the closing "?>" of a declaration is read as a text
      // token "?" (or as a '?' ending a longer text) followed by kTagClose.
      if (next == '?') return fixed(kDeclarationOpen, 2);
      return fixed(kTagOpen, 1);
    case '=':
      return fixed(kEquals, 1);
    case '>':
      return fixed(kTagClose, 1);
    default:
      break;
  }

  // Ordinary text: up to a blank (consumed), "/>", '<', '=' or '>'. The first character is never
  // one of these, so a token always moves the position on.
  size_t end = pos + 1;
  while (end < text.size()) {
    const char ch = text[end];
    if (IsBlank(ch) || ch == '<' || ch == '=' || ch == '>') break;
    if (ch == '/' && end + 1 < text.size() && text[end + 1] == '>') break;
    ++end;
  }
  token.kind = kText;
  token.length = end - pos;
  pos = end;
  // Only one trailing blank is consumed here; any further blanks are skipped at the start of the
  // next call.
  if (pos < text.size() && IsBlank(text[pos])) ++pos;
  return token;
}

// Shortens length so that the text ends before its trailing blanks.
size_t TrimXmlText(std::string_view text, size_t length) {
  while (length > 0 && IsBlank(text[length - 1])) --length;
  return length;
}

// False when name is a prefix of rest (case ignored) followed by a blank, '/', '<', '=' or '>'.
bool EndTagDiffers(const std::optional<std::string> &name, std::string_view rest) {
  // No name (the top node) or a different start counts as a difference. So does rest equal to the
  // name with nothing after it, since no closing character follows. Example: name "a" matches rest
  // "a>" but not "ab>".
  if (!name || !StartsWithNoCase(rest, *name)) return true;
  if (rest.size() == name->size()) return true;
  const char after = rest[name->size()];
  return !(IsBlank(after) || after == '/' || after == '<' || after == '=' || after == '>');
}

void AddOrder(XmlNodeData &node, size_t index, XmlItemKind kind) {
  // The entry is pushed before the item is appended, so the index is the list's size at that
  // moment.
  node.order.push_back(static_cast<int32_t>(index * 4 + kind));
}

// Creates the child, sets node as its parent and records it in order. Returns a handle sharing the
// stored child's data, which the caller then fills by recursion.
XmlNode AddXmlChild(const XmlNode &node, std::string_view name, bool isDeclaration) {
  auto child = std::make_shared<XmlNodeData>();
  child->name = std::string(name);
  child->isDeclaration = isDeclaration;
  child->parent = node.Data();
  XmlNodeData &data = *node.Data();
  AddOrder(data, data.children.size(), kXmlChildItem);
  data.children.emplace_back(child);
  return data.children.back();
}

void AddXmlAttribute(XmlNodeData &node, std::string name, std::optional<std::string> value) {
  AddOrder(node, node.attributes.size(), kXmlAttributeItem);
  node.attributes.push_back({std::move(name), std::move(value)});
}

void AddXmlText(XmlNodeData &node, std::string text) {
  AddOrder(node, node.texts.size(), kXmlTextItem);
  node.texts.push_back(std::move(text));
}

// Each clear keeps the row's opening and closing texts together with the raw content between them.
void AddXmlClear(XmlNodeData &node, const XmlClearTag &row, std::string value) {
  AddOrder(node, node.clears.size(), kXmlClearItem);
  node.clears.push_back({row.opening, std::move(value), row.closing});
}

// Frees spare capacity once an element is complete, since no more items are added to it.
void ShrinkXmlNode(XmlNodeData &node) {
  node.children.shrink_to_fit();
  node.texts.shrink_to_fit();
  node.clears.shrink_to_fit();
  node.attributes.shrink_to_fit();
  node.order.shrink_to_fit();
}

// The content runs from just after the opening to the first closing text and is stored without
// entity decoding or trimming. For "<!-- a -->" the value is " a ". A missing closing text sets
// kXmlUnmatchedEndTag.
bool ParseXmlClear(XmlParseState &state, XmlNodeData &node, const XmlClearTag &row) {
  const size_t end = state.text.find(row.closing, state.position);
  if (end == kNone) {
    state.error = kXmlUnmatchedEndTag;
    return false;
  }
  AddXmlClear(node, row, std::string(state.text.substr(state.position, end - state.position)));
  state.position = end + std::strlen(row.closing);
  return true;
}

bool Fail(XmlParseState &state, XmlError error) {
  state.error = error;
  return false;
}

// Parses the rest of the element node, whose tag open and name the caller has read (except for the
// first call of a parse, which starts outside any tag). True when the element ended; false when the
// parse ends or fails.
bool ParseXmlElement(const XmlNode &handle, XmlParseState &state, int depth) {
  XmlNodeData &node = *handle.Data();
  const std::string_view text = state.text;
  // While true, tokens are attributes of the open tag. The top node, read on the first call,
  // starts directly in content.
  bool insideTag = !state.firstCall;
  state.firstCall = false;
  // kAttributeName waits for a name or the end of the tag. kAttributeEquals holds a name and waits
  // for '=', another name or the end of the tag. kAttributeValue waits for the value after '='.
  enum { kAttributeName, kAttributeEquals, kAttributeValue } attributeState = kAttributeName;
  std::string_view pendingName;
  // Start of a run of content text, or kNone. The run spans the raw text up to the next markup
  // token, so blanks between words are kept and only trailing blanks are trimmed.
  size_t pendingText = kNone;

  // Called with decode true only before an end tag. Text before a child tag or a clear section is
  // stored as written.
  auto storePendingText = [&](const XmlToken &upTo, bool decode) {
    if (pendingText == kNone) return;
    const std::string_view run = text.substr(pendingText, upTo.start - pendingText);
    const size_t length = TrimXmlText(run, run.size());
    AddXmlText(node, decode ? DecodeXmlEntities(run, length) : std::string(run.substr(0, length)));
    pendingText = kNone;
  };
  auto endElement = [&] {
    ShrinkXmlNode(node);
    return true;
  };

  for (;;) {
    const XmlToken token = NextXmlToken(state);
    // Reaching the end returns false with no error set; for the top node this is the normal way a
    // parse ends.
    if (token.kind == kEndOfText) return false;

    if (insideTag) {
      switch (attributeState) {
        case kAttributeName:
          if (token.kind == kText) {
            pendingName = token.View(text);
            attributeState = kAttributeEquals;
          } else if (token.kind == kTagClose) {
            insideTag = false;
          } else if (token.kind == kEmptyElementClose) {
            return endElement();
          } else {
            return Fail(state, kXmlUnexpectedToken);
          }
          break;
        case kAttributeEquals:
          if (token.kind == kText) {
            // A second name means the first had no '='. In <a b c="1">, b is stored with no value
            // and c becomes the pending name.
            AddXmlAttribute(node, std::string(pendingName), std::nullopt);
            pendingName = token.View(text);
          } else if (token.kind == kTagClose || token.kind == kEmptyElementClose) {
            // For <?xml version="1.0" ?>, the "?" token became the pending name. Dropping the '?'
            // leaves it empty, so no attribute is added, while <?xml a?> stores an attribute a.
            if (node.isDeclaration && !pendingName.empty() && pendingName.back() == '?') pendingName.remove_suffix(1);
            if (!pendingName.empty()) AddXmlAttribute(node, std::string(pendingName), std::nullopt);
            if (token.kind == kEmptyElementClose) return endElement();
            insideTag = false;
            attributeState = kAttributeName;
          } else if (token.kind == kEquals) {
            attributeState = kAttributeValue;
          } else {
            return Fail(state, kXmlUnexpectedToken);
          }
          break;
        case kAttributeValue:
          if (token.kind == kText || token.kind == kQuotedText) {
            std::string_view value = token.View(text);
            // An unquoted value such as 1.0? in <?xml version=1.0?> loses its '?'. A quoted value
            // ends in its quote, so nothing is dropped from it.
            if (node.isDeclaration && !value.empty() && value.back() == '?') value.remove_suffix(1);
            if (token.kind == kQuotedText && value.size() >= 2) value = value.substr(1, value.size() - 2);
            AddXmlAttribute(node, std::string(pendingName), DecodeXmlEntities(value, value.size()));
            attributeState = kAttributeName;
          } else {
            return Fail(state, kXmlUnexpectedToken);
          }
          break;
      }
      continue;
    }

    switch (token.kind) {
      case kText:
      case kQuotedText:
      case kEquals:
        // Text, quotes and '=' outside a tag are all content. Only the first token's start is
        // kept, since the whole run is cut from the text when markup follows.
        if (pendingText == kNone) pendingText = token.start;
        break;

      case kTagOpen:
      case kDeclarationOpen: {
        storePendingText(token, false);
        const XmlToken name = NextXmlToken(state);
        // The name must be the next token: blanks are skipped, so "< a" is accepted, but "<>"
        // fails.
        if (name.kind != kText) return Fail(state, kXmlMissingName);
        if (name.length > kMaxXmlNameLength) return Fail(state, kXmlNameTooLong);
        if (depth + 1 > kMaxXmlDepth) return Fail(state, kXmlTooDeep);
        // The child is attached before its content is parsed, and the recursion fills it in place
        // through its handle.
        const XmlNode child = AddXmlChild(handle, name.View(text), token.kind == kDeclarationOpen);
        if (!ParseXmlElement(child, state, depth + 1)) return false;
        // The child ended by its own end tag or "/>", so reading of this element's content goes
        // on.
        if (state.pendingEndTag == kNone) break;
        // An end tag of an enclosing element closed the child: it closes this element too.
        if (!node.name) return Fail(state, kXmlUnmatchedEndTag);
        // Example <a><b></a>: b meets </a>, records kXmlEndTagMismatch and the position of "a".
        // Back here, a matches that name, clears the pending end tag and ends, so the error stays
        // set but the tree is kept. If the name differs, the pending tag passes up to the next
        // enclosing element.
        if (!EndTagDiffers(node.name, text.substr(state.pendingEndTag))) state.pendingEndTag = kNone;
        return endElement();
      }

      case kEndTagOpen: {
        storePendingText(token, true);
        const XmlToken name = NextXmlToken(state);
        if (name.kind != kText) return Fail(state, kXmlBadEndTag);
        // The name must be followed by '>', with blanks allowed in between; "</a b>" fails.
        if (NextXmlToken(state).kind != kTagClose) return Fail(state, kXmlBadEndTag);
        // A mismatched end tag still ends this element; the caller checks pendingEndTag to find
        // which enclosing element it belongs to.
        if (EndTagDiffers(node.name, text.substr(name.start))) {
          state.error = kXmlEndTagMismatch;
          state.pendingEndTag = name.start;
        }
        return endElement();
      }

      case kTagClose:
      case kEmptyElementClose:
        // A '>' or "/>" in content, outside any tag, is an error.
        return Fail(state, kXmlUnexpectedToken);

      case kClearOpen:
        storePendingText(token, false);
        if (!ParseXmlClear(state, node, *token.clear)) return false;
        break;

      case kEndOfText:
        return false;
    }
  }
}

}  // namespace

// Accessors on an empty handle return null, zero or an empty handle without touching data_.
const char *XmlNode::Name() const { return data_ && data_->name ? data_->name->c_str() : nullptr; }
bool XmlNode::IsDeclaration() const { return data_ && data_->isDeclaration; }
// Parent is empty for the top node, and for a node whose parent's data has been freed, because the
// weak link cannot be locked then.
XmlNode XmlNode::Parent() const { return data_ ? XmlNode(data_->parent.lock()) : XmlNode(); }
int XmlNode::ChildCount() const { return data_ ? static_cast<int>(data_->children.size()) : 0; }
int XmlNode::TextCount() const { return data_ ? static_cast<int>(data_->texts.size()) : 0; }
int XmlNode::ClearCount() const { return data_ ? static_cast<int>(data_->clears.size()) : 0; }
int XmlNode::AttributeCount() const { return data_ ? static_cast<int>(data_->attributes.size()) : 0; }

// An index out of range gives nullptr; the returned pointer is usable while some handle keeps the
// node's data alive.
const char *XmlNode::Text(int index) const {
  return index >= 0 && index < TextCount() ? data_->texts[static_cast<size_t>(index)].c_str() : nullptr;
}
const XmlClear *XmlNode::Clear(int index) const {
  return index >= 0 && index < ClearCount() ? &data_->clears[static_cast<size_t>(index)] : nullptr;
}
const XmlAttribute *XmlNode::Attribute(int index) const {
  return index >= 0 && index < AttributeCount() ? &data_->attributes[static_cast<size_t>(index)] : nullptr;
}
const std::vector<int32_t> &XmlNode::Order() const {
  // A static empty vector lets an empty handle still return a reference that stays valid.
  static const std::vector<int32_t> kEmpty;
  return data_ ? data_->order : kEmpty;
}

// Decodes the five named entities within the first length characters (clamped to the text's size),
// ignoring case, so "&LT;" gives '<'.
std::string DecodeXmlEntities(std::string_view text, size_t length) {
  struct Entity {
    std::string_view name;  // what follows the '&'
    char value;
  };
  static constexpr Entity kEntities[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}};
  const std::string_view in = text.substr(0, std::min(length, text.size()));
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '&') {
      out.push_back(in[i]);
      continue;
    }
    const std::string_view rest = in.substr(i + 1);
    const Entity *found = nullptr;
    for (const Entity &entity : kEntities) {
      // No entity name is a prefix of another, so at most one matches.
      if (StartsWithNoCase(rest, entity.name)) found = &entity;
    }
    if (found) {
      out.push_back(found->value);
      i += found->name.size();
      continue;
    }
    // Unknown entity (numeric references included): reported and kept as written.
    size_t shown = std::min<size_t>(rest.size(), 10);
    const size_t semicolon = rest.substr(0, shown).find(';');
    if (semicolon != kNone) shown = semicolon + 1;
    std::printf("unknown escape character: '&%.*s'\n", static_cast<int>(shown), rest.data());
    out.push_back('&');
  }
  return out;
}

XmlNode ParseXmlText(const char *text, XmlError *error) {
  if (error) *error = kXmlOk;
  // A null text gives an empty node with kXmlOk.
  if (!text) return XmlNode();
  XmlNode top(std::make_shared<XmlNodeData>());
  XmlParseState state;
  state.text = std::string_view(text);
  ParseXmlElement(top, state, 0);
  if (error) *error = state.error;
  // An end tag mismatch still returns a tree, because the elements were closed by name.
  if (state.error != kXmlOk && state.error != kXmlEndTagMismatch) return XmlNode();

  // The element named "root"; a declaration met first is searched instead, from its first child.
  XmlNode searched = top;
  XmlNode examined;
  for (int i = 0;;) {
    XmlNode child = GetChildNodeAt(searched, i);
    if (child.IsEmpty()) break;
    examined = child;
    if (::strcasecmp(child.Name(), "root") == 0) break;
    if (child.IsDeclaration()) {
      searched = child;
      i = 0;
    } else {
      ++i;
    }
  }
  // With no element named root, the last child examined is returned: for a top level of <a/><b/>
  // that is b. A text with no elements gives an empty node.
  return examined;
}

int CountChildNodes(const XmlNode &node, const char *name) {
  if (node.IsEmpty() || !name) return 0;
  int count = 0;
  for (const XmlNode &child : node.Data()->children) {
    // Names are compared in full, ignoring case. Unlike FindChildNode, no prefix before ':' is
    // removed, so "s:Body" is not counted for "Body".
    if (::strcasecmp(child.Name(), name) == 0) ++count;
  }
  return count;
}

XmlNode FindChildNode(const XmlNode &node, const char *name, int *position) {
  if (node.IsEmpty() || !name) return XmlNode();
  const auto &children = node.Data()->children;
  // On entry, position gives the index to start from (a negative one counts as 0). On a match it
  // is set just after the match, so repeated calls step through the matches. It is left unchanged
  // when nothing matches.
  const int from = position ? std::max(*position, 0) : 0;
  for (size_t i = static_cast<size_t>(from); i < children.size(); ++i) {
    std::string_view childName = children[i].Name();
    const size_t colon = childName.find(':');
    // Only the part after the first ':' is compared, so "s:Body" is found by "Body" but not by
    // "s:Body".
    if (colon != kNone) childName.remove_prefix(colon + 1);
    if (EqualsNoCase(childName, name)) {
      if (position) *position = static_cast<int>(i + 1);
      return children[i];
    }
  }
  return XmlNode();
}

// Returns the index-th match, counting from 0, by calling FindChildNode index+1 times with a
// shared position; index 1 gives the second child whose name matches.
XmlNode GetChildNode(const XmlNode &node, const char *name, int index) {
  if (index < 0) return XmlNode();
  int position = 0;
  XmlNode found;
  for (int i = 0; i <= index; ++i) {
    found = FindChildNode(node, name, &position);
    if (found.IsEmpty()) return found;
  }
  return found;
}

XmlNode GetChildNodeAt(const XmlNode &node, int index) {
  if (index < 0 || index >= node.ChildCount()) return XmlNode();
  return node.Data()->children[static_cast<size_t>(index)];
}

const char *FirstXmlText(const XmlNode &node) { return node.Text(0); }

// Only this handle is emptied; the node's data is freed once no other handle, including one in a
// parent's children list, holds it.
void ReleaseXmlNode(XmlNode &node) { node = XmlNode(); }

}  // namespace station
