#pragma once

#include <boost/beast/websocket/rfc6455.hpp>

#include <string>

namespace orvane {

// A received close frame for the log: "None" when it carried no code, else
// `Some(1000, "reason")`.
std::string close_frame_text(const boost::beast::websocket::close_reason& reason);

}  // namespace orvane
