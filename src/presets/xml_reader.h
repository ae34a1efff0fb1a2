// A small, forgiving reader for the settings file's XML: a sequence of
// top-level elements (no single root), childless elements holding texts.
//
// It keeps only the first three levels of elements (sections, their
// children, and the values inside those); deeper elements are skipped but
// must still nest properly. Parsing never recurses, never reads past the
// input and stops at the first malformed construct or at the node limit,
// keeping everything read up to there, so damaged files load partially.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

class XmlDocument {
 public:
  static constexpr int kNone = -1;
  // Levels of elements kept: top level, its children and theirs.
  static constexpr int kKeptLevels = 3;
  // Nesting deeper than this is treated as malformed.
  static constexpr std::size_t kMaxDepth = 256;
  // Kept elements at most; parsing stops when the limit is reached.
  static constexpr std::size_t kMaxNodes = 2'000'000;

  explicit XmlDocument(std::string_view text);

  // True when the whole text was read without a problem.
  bool complete() const { return complete_; }

  // First top-level element named `name`, or kNone.
  int FindTop(std::string_view name) const;
  // First child of `node` named `name`, or kNone (also when node is kNone).
  int FindChild(int node, std::string_view name) const;
  // Children of `node` in document order (top-level elements for kNone).
  int FirstChild(int node) const;
  int NextSibling(int node) const { return nodes_[static_cast<std::size_t>(node)].next; }

  std::string_view Name(int node) const;
  // The element's character data with entities decoded; whitespace kept.
  // Only elements that were closed carry a text.
  std::string_view Text(int node) const;
  // False for an element whose end tag was never reached.
  bool Closed(int node) const { return nodes_[static_cast<std::size_t>(node)].closed; }

  std::size_t node_count() const { return nodes_.size(); }

 private:
  struct Node {
    std::uint32_t name_begin = 0;
    std::uint32_t name_size = 0;
    std::uint32_t text_begin = 0;  // in texts_
    std::uint32_t text_size = 0;
    int first_child = kNone;
    int last_child = kNone;
    int next = kNone;
    bool closed = false;
  };

  struct ParseState;  // the read position and the open elements
  void Parse();
  // Each step reads one construct at the state's position and moves past
  // it; false stops parsing at a malformed or unfinished construct.
  bool ParseMarkup(ParseState& state);
  bool ParseEndTag(ParseState& state);
  bool ParseStartTag(ParseState& state);
  bool OpenElement(ParseState& state, std::size_t name_begin, std::size_t name_size,
                   bool self_closing);
  int AddNode(int parent, std::size_t name_begin, std::size_t name_size);

  std::string source_;
  std::string texts_;  // decoded texts of the kept elements, back to back
  std::vector<Node> nodes_;
  int first_top_ = kNone;
  int last_top_ = kNone;
  bool complete_ = false;
};

// Replaces the five predefined entities and numeric character references
// (&#65; &#x41;) by their characters; anything else after '&' is kept as it
// stands.
std::string DecodeXmlText(std::string_view raw);

// Replaces & < > ' " by their entities, ampersands first.
std::string EncodeXmlText(std::string_view text);

}  // namespace qs
