// Splits a blank-separated token list (no quoting), as the command-line
// builder's examples are written.
#pragma once

#include <string>
#include <vector>

namespace qs::test {

inline std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  for (char c : text + " ") {
    if (c == ' ') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

}  // namespace qs::test
