#pragma once

// The keys that drive the table: pause, scroll, filter, tier, watchlist, the key list, the card.
// Each key changes the table's state (display::TableState: the view, the selection, the card) and
// says whether to redraw or to quit; none draws, except that leaving the card leaves the
// alternate screen as the key is pressed.

#include "display/display.hpp"
#include "session/keys.hpp"

namespace orvane {

// copy: the symbol of the selected alert (of the newest shown without a selection) goes to the
// clipboard (the loop's copier does it).
enum class KeyAction { none, redraw, quit, copy };

// q, Q, Escape and Ctrl+C quit from every state, except that while the filter prompt is open
// Escape closes it and q is typed into it (Ctrl+C still quits), and on an alert's card Escape
// goes back to the table. While the key list is shown, any other key only closes it. Enter and i
// open the card of the selected (or newest) alert; on the card the keys scroll it, step to the
// next older or newer alert, copy and close it. Keys without a meaning do nothing.
KeyAction apply_key(AlertDisplay& display, const KeyEvent& key);

}  // namespace orvane
