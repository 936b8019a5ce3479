#pragma once

#include <string>
#include <string_view>

namespace orvane::sim {

// Appends `payload` as one final, unmasked WebSocket text frame (a server's frame), so that many
// messages can be framed ahead of time and handed to the socket in large writes.
void append_text_frame(std::string& out, std::string_view payload);

}  // namespace orvane::sim
