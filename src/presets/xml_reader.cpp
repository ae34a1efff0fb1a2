/*
 * Parses the settings XML in one forward pass with an explicit stack of open elements instead of
 * recursion, building a flat vector of nodes linked by first child, last child and next sibling.
 * Parse hands each '<' to ParseMarkup, which passes tags to ParseEndTag or ParseStartTag;
 * ParseStartTag goes on to OpenElement, which adds a node through AddNode only for the first three
 * levels. Character data gathers in the innermost frame and is copied into the shared texts_
 * buffer when the end tag arrives, so a node finds its name in source_ and its text in texts_ by
 * offset. A false step ends the pass with complete_ false, and the nodes read so far stay usable.
 */
#include "presets/xml_reader.h"

#include <limits>

namespace qs {
namespace {

bool IsBlank(char c) {
  // Every control byte and the space count as blank; the cast keeps UTF-8 bytes, negative as
  // signed char, from counting.
  return static_cast<unsigned char>(c) <= ' ';
}

bool EndsName(char c) {
  // A name runs up to blank or tag punctuation, so both "a>" and "a/>" give the name "a".
  return IsBlank(c) || c == '/' || c == '>' || c == '<' || c == '=' || c == '"' || c == '\'';
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  // Callers pass only values that CharacterReference accepted: at most 0x10FFFF and no surrogate.
  // Example 0xE9 is below 0x800, so it gives 0xC3 then 0xA9.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Value of a numeric reference body ("65", "x41"); 0 when it is not a valid
// character.
std::uint32_t CharacterReference(std::string_view body) {
  int base = 10;
  if (!body.empty() && (body[0] == 'x' || body[0] == 'X')) {
    base = 16;
    body.remove_prefix(1);
  }
  // An empty body ("&#;", "&#x;") is rejected. At most 8 digits keeps even "xFFFFFFFF" within 32
  // bits, so the loop cannot overflow before the range check.
  if (body.empty() || body.size() > 8) return 0;
  std::uint32_t value = 0;
  for (char c : body) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return 0;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
  }
  // 0 doubles as "invalid", so "&#0;" is also refused and stays as text.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return value;
}

}  // namespace

std::string DecodeXmlText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t pos = 0;
  // Example: "a&lt;b&#x41;&c" becomes "a<bA&c"; the last '&' has no ';' after it and is copied.
  while (pos < raw.size()) {
    std::size_t amp = raw.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(pos));
      break;
    }
    out.append(raw.substr(pos, amp - pos));
    pos = amp + 1;
    // Entity names are short; look for the ';' close by only.
    std::size_t semi = raw.substr(pos, 12).find(';');
    // When no ';' lies within the next 12 bytes, only the '&' is emitted and scanning resumes
    // right after it. Bodies longer than 11 bytes therefore stay as text.
    if (semi == std::string_view::npos) {
      out += '&';
      continue;
    }
    // `semi` is counted from `pos`, so it is also the body's length.
    std::string_view body = raw.substr(pos, semi);
    char replacement = 0;
    if (body == "amp")
      replacement = '&';
    else if (body == "lt")
      replacement = '<';
    else if (body == "gt")
      replacement = '>';
    else if (body == "apos")
      replacement = '\'';
    else if (body == "quot")
      replacement = '"';
    if (replacement) {
      out += replacement;
      pos += semi + 1;
    } else if (!body.empty() && body[0] == '#' && CharacterReference(body.substr(1)) != 0) {
      // Only reached when the reference is valid, so AppendUtf8 never gets 0 or an out-of-range
      // value.
      AppendUtf8(out, CharacterReference(body.substr(1)));
      pos += semi + 1;
    } else {
      // `pos` stays just past the '&', so the body and ';' are copied unchanged on the next round.
      out += '&';  // not an entity we know: keep the text as it stands
    }
  }
  return out;
}

std::string EncodeXmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Every '&' becomes "&amp;", so DecodeXmlText on the result gives the input back, even for input
  // that already looks like an entity.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

XmlDocument::XmlDocument(std::string_view text) {
  // Offsets are kept in 32 bits; the settings reader caps files far below.
  if (text.size() >= std::numeric_limits<std::int32_t>::max()) return;
  // Node names are offsets into this copy, so it must stay unchanged for the document's life.
  source_.assign(text);
  Parse();
}

int XmlDocument::AddNode(int parent, std::size_t name_begin, std::size_t name_size) {
  Node node;
  node.name_begin = static_cast<std::uint32_t>(name_begin);
  node.name_size = static_cast<std::uint32_t>(name_size);
  int index = static_cast<int>(nodes_.size());
  nodes_.push_back(node);
  // The references are taken after push_back, which may reallocate nodes_. Taken before it, they
  // could point into freed storage.
  int& first = parent == kNone ? first_top_ : nodes_[static_cast<std::size_t>(parent)].first_child;
  int& last = parent == kNone ? last_top_ : nodes_[static_cast<std::size_t>(parent)].last_child;
  // The first child sets both ends of the chain; each later one is linked from the previous last,
  // which keeps siblings in document order in constant time.
  if (last == kNone)
    first = index;
  else
    nodes_[static_cast<std::size_t>(last)].next = index;
  last = index;
  return index;
}

struct XmlDocument::ParseState {
  struct Frame {
    std::size_t name_begin;
    std::size_t name_size;
    int node;  // kNone when this level is not kept
    bool has_children;
    std::string text;  // character data so far (kept, childless elements only)
  };

  explicit ParseState(std::string_view text) : src(text), n(text.size()) {}

  // Where character data goes: the innermost open element's text when that
  // element is kept and has no children; nullptr when it is dropped.
  std::string* KeptText() {
    // Once a child opens, OpenElement clears the parent's text and no more is gathered. Mixed
    // content therefore leaves the parent with an empty text.
    if (stack.empty() || stack.back().node == kNone || stack.back().has_children) return nullptr;
    return &stack.back().text;
  }

  // Moves past the `end` that closes a construct whose body starts at
  // `from`; false when it never comes.
  bool SkipPast(std::size_t from, std::string_view end) {
    std::size_t found = src.find(end, from);
    if (found == std::string_view::npos) return false;
    // On failure `pos` is left unchanged, and the caller stops the whole parse.
    pos = found + end.size();
    return true;
  }

  const std::string_view src;
  const std::size_t n;
  std::size_t pos = 0;
  std::vector<Frame> stack;
};

void XmlDocument::Parse() {
  ParseState state(source_);
  // A leading UTF-8 byte-order mark is skipped rather than read as text.
  if (state.src.substr(0, 3) == "\xEF\xBB\xBF") state.pos = 3;
  while (state.pos < state.n) {
    if (state.src[state.pos] == '<') {
      if (!ParseMarkup(state)) return;
      continue;
    }
    std::size_t lt = state.src.find('<', state.pos);
    if (lt == std::string_view::npos) lt = state.n;
    // Top-level text and text inside dropped or parent elements is scanned past and thrown away.
    if (std::string* text = state.KeptText()) {
      *text += DecodeXmlText(state.src.substr(state.pos, lt - state.pos));
    }
    state.pos = lt;
  }
  // Only true when the loop reached the end and every element was closed. An element left open
  // still exists as a node, with closed false and no text.
  complete_ = state.stack.empty();
}

// Comments, processing instructions and declarations are skipped; CDATA
// sections are character data taken as they stand.
bool XmlDocument::ParseMarkup(ParseState& state) {
  const std::size_t pos = state.pos;
  std::string_view rest = state.src.substr(pos);
  // "<!--" and "<![CDATA[" must be tested before the general "<!", or they would be skipped as
  // declarations.
  if (rest.starts_with("<!--")) return state.SkipPast(pos + 4, "-->");
  if (rest.starts_with("<![CDATA[")) {
    // 9 is the length of "<![CDATA["; the content is appended raw, with no entity decoding. An
    // unclosed section stops the parse.
    std::size_t end = state.src.find("]]>", pos + 9);
    if (end == std::string_view::npos) return false;
    if (std::string* text = state.KeptText())
      text->append(state.src.substr(pos + 9, end - pos - 9));
    state.pos = end + 3;
    return true;
  }
  if (rest.starts_with("<?")) return state.SkipPast(pos + 2, "?>");
  if (rest.starts_with("<!")) return state.SkipPast(pos + 2, ">");
  if (rest.starts_with("</")) return ParseEndTag(state);
  return ParseStartTag(state);
}

// An end tag must name the innermost open element; a kept element takes its
// text with it.
bool XmlDocument::ParseEndTag(ParseState& state) {
  const std::string_view src = state.src;
  std::size_t name_begin = state.pos + 2;
  std::size_t p = name_begin;
  while (p < state.n && !EndsName(src[p])) ++p;
  std::size_t name_size = p - name_begin;
  while (p < state.n && IsBlank(src[p])) ++p;
  // Only blanks may follow the name. A stray end tag, with no element open, also fails.
  if (p >= state.n || src[p] != '>' || state.stack.empty()) return false;
  ParseState::Frame& top = state.stack.back();
  // Example: "<a><b></a>" stops here at "</a>", leaving both a and b unclosed.
  if (src.substr(top.name_begin, top.name_size) != src.substr(name_begin, name_size)) return false;
  if (top.node != kNone) {
    Node& node = nodes_[static_cast<std::size_t>(top.node)];
    // Text is copied at close time, so each kept element's text lies contiguous in texts_.
    node.text_begin = static_cast<std::uint32_t>(texts_.size());
    node.text_size = static_cast<std::uint32_t>(top.text.size());
    texts_ += top.text;
    node.closed = true;
  }
  state.stack.pop_back();
  state.pos = p + 1;
  return true;
}

bool XmlDocument::ParseStartTag(ParseState& state) {
  const std::string_view src = state.src;
  std::size_t name_begin = state.pos + 1;
  std::size_t p = name_begin;
  while (p < state.n && !EndsName(src[p])) ++p;
  std::size_t name_size = p - name_begin;
  // "<>" and "< a>" have an empty name and stop the parse.
  if (name_size == 0) return false;
  // Attributes are skipped; quoted values may hold '>' and '/'.
  char quote = 0;
  bool self_closing = false;
  // A '>' or '/' inside quotes does not end the tag; `<a b="x>y"/>` ends at the last '>' and is
  // self-closing.
  for (; p < state.n; ++p) {
    char c = src[p];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '<') {
      return false;
    } else if (c == '>') {
      // `p` is past a name of at least one byte, so p - 1 is inside the tag.
      self_closing = src[p - 1] == '/';
      break;
    }
  }
  // Input ran out inside the tag, for example within an unclosed quote.
  if (p >= state.n) return false;
  state.pos = p + 1;
  return OpenElement(state, name_begin, name_size, self_closing);
}

// Keeps the element when it is within the kept levels under a kept parent;
// an element with children keeps no text of its own.
bool XmlDocument::OpenElement(ParseState& state, std::size_t name_begin, std::size_t name_size,
                              bool self_closing) {
  auto& stack = state.stack;
  // Checked for every element, including self-closing and dropped ones, so nesting past 256 stops
  // the parse.
  if (stack.size() >= kMaxDepth) return false;
  int node = kNone;
  const bool parent_kept = stack.empty() || stack.back().node != kNone;
  // Stack sizes 0, 1 and 2 are kept. A fourth-level element gets kNone, and so do all its
  // descendants, because their parent is not kept.
  if (stack.size() < static_cast<std::size_t>(kKeptLevels) && parent_kept) {
    if (nodes_.size() >= kMaxNodes) return false;
    node = AddNode(stack.empty() ? kNone : stack.back().node, name_begin, name_size);
  }
  // Any child, kept or not, marks the parent as having children and discards its gathered text.
  if (!stack.empty()) {
    stack.back().has_children = true;
    stack.back().text.clear();
  }
  // No frame is pushed; a kept element is closed at once with an empty text.
  if (self_closing) {
    if (node != kNone) {
      nodes_[static_cast<std::size_t>(node)].text_begin = static_cast<std::uint32_t>(texts_.size());
      nodes_[static_cast<std::size_t>(node)].closed = true;
    }
  } else {
    stack.push_back(ParseState::Frame{name_begin, name_size, node, false, {}});
  }
  return true;
}

int XmlDocument::FindTop(std::string_view name) const {
  // Linear scan; with duplicate names the first in document order wins.
  for (int node = first_top_; node != kNone; node = NextSibling(node))
    if (Name(node) == name) return node;
  return kNone;
}

int XmlDocument::FirstChild(int node) const {
  return node == kNone ? first_top_ : nodes_[static_cast<std::size_t>(node)].first_child;
}

int XmlDocument::FindChild(int node, std::string_view name) const {
  if (node == kNone) return kNone;
  for (int child = FirstChild(node); child != kNone; child = NextSibling(child))
    if (Name(child) == name) return child;
  return kNone;
}

std::string_view XmlDocument::Name(int node) const {
  // The view points into source_, as Text's does into texts_; both are valid while the document
  // lives.
  const Node& n = nodes_[static_cast<std::size_t>(node)];
  return std::string_view(source_).substr(n.name_begin, n.name_size);
}

std::string_view XmlDocument::Text(int node) const {
  const Node& n = nodes_[static_cast<std::size_t>(node)];
  return std::string_view(texts_).substr(n.text_begin, n.text_size);
}

}  // namespace qs
