/*
 * Rebuilds an error's message chain with every message made printable, then reports the copy.
 */
#include "error_report.hpp"

#include "util/outside_text.hpp"

#include <utility>

namespace orvane {

std::string terminal_report(const Error& error) {
  const auto& chain = error.chain();
  if (chain.empty()) return error.report();
  Error printable = Error::msg(outside_text::printable(chain.back()));
  // Goes from the last message back to the first, since each context is added around the error
  // built so far.
  for (auto message = chain.rbegin() + 1; message != chain.rend(); ++message) {
    printable = std::move(printable).context(outside_text::printable(*message));
  }
  return printable.report();
}

}  // namespace orvane
