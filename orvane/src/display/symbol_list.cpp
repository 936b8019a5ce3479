/*
 * Parses comma-separated symbols and matches a symbol against such a list, whole or by prefix,
 * with both tests sharing one ASCII-only case fold.
 */
#include "display/symbol_list.hpp"

#include <algorithm>

namespace orvane::display {
namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

}  // namespace

std::vector<std::string> split_symbols(std::string_view text) {
  std::vector<std::string> symbols;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    // Without a comma, find gives npos and substr takes all the rest. " btc,,ETH " yields "btc"
    // and "ETH", with their case kept.
    std::string_view symbol = text.substr(0, comma);
    while (!symbol.empty() && symbol.front() == ' ') symbol.remove_prefix(1);
    while (!symbol.empty() && symbol.back() == ' ') symbol.remove_suffix(1);
    if (!symbol.empty()) symbols.emplace_back(symbol);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return symbols;
}

bool listed(std::string_view symbol, const std::vector<std::string>& symbols) {
  return std::any_of(symbols.begin(), symbols.end(),
                     [symbol](const std::string& entry) { return same_text(symbol, entry); });
}

bool starts_with_any(std::string_view symbol, const std::vector<std::string>& prefixes) {
  // An empty list matches nothing, so view_shows tests for an empty filter before it calls this.
  return std::any_of(prefixes.begin(), prefixes.end(), [symbol](const std::string& prefix) {
    // An empty prefix would match every symbol; split_symbols never produces one.
    return prefix.size() <= symbol.size() && same_text(symbol.substr(0, prefix.size()), prefix);
  });
}

}  // namespace orvane::display
