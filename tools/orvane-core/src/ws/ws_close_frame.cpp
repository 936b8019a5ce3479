/*
 * Renders a WebSocket close reason for the log; a code without a reason gives Some(1000, "").
 */
#include "ws/ws_close_frame.hpp"

#include <fmt/format.h>

namespace orvane {

std::string close_frame_text(const boost::beast::websocket::close_reason& reason) {
  if (reason.code == boost::beast::websocket::close_code::none) return "None";
  return fmt::format("Some({}, \"{}\")", static_cast<unsigned>(reason.code),
                     std::string_view(reason.reason.data(), reason.reason.size()));
}

}  // namespace orvane
