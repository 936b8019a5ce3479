#pragma once

#include "amqp/channel_state.hpp"
#include "amqp/field_table.hpp"
#include "error.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace tessaline_common::amqp {

class Connection;
class Consumer;

struct QueueDeclareOptions {
  bool passive = false;
  bool durable = false;
  bool exclusive = false;
  bool auto_delete = false;
};

struct QueueDeclareOk {
  std::uint32_t message_count = 0;
  std::uint32_t consumer_count = 0;
};

// An open AMQP channel. Move-only; dropping it closes the channel at the broker (the owner sends
// channel.close without anyone waiting), so that a long-running process does not use up the
// connection's channel numbers. Every request waits for the broker's answer; a refusal closes
// the channel (the error carries the broker's reply code and text) but not the connection.
class Channel {
 public:
  Channel(std::shared_ptr<Connection> connection, std::shared_ptr<ChannelState> state);
  Channel(Channel&& other) noexcept = default;
  Channel& operator=(Channel&& other) noexcept;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel();

  std::uint16_t id() const { return state_->id; }
  // Open, on a connection that is open.
  bool is_connected() const;

  boost::asio::awaitable<CommonResult<void>> declare_exchange(std::string name, std::string type,
                                                              bool durable);
  boost::asio::awaitable<CommonResult<QueueDeclareOk>> declare_queue(std::string name,
                                                                     QueueDeclareOptions options,
                                                                     FieldTable arguments);
  // queue.delete with if-unused and if-empty false; returns the number of messages lost.
  boost::asio::awaitable<CommonResult<std::uint32_t>> delete_queue(std::string name);
  boost::asio::awaitable<CommonResult<void>> bind_queue(std::string queue, std::string exchange,
                                                        std::string routing_key);
  boost::asio::awaitable<CommonResult<void>> set_prefetch(std::uint16_t prefetch_count);
  // confirm.select: the broker confirms every message published on this channel from now on.
  boost::asio::awaitable<CommonResult<void>> enable_confirms();
  // basic.publish on a channel with confirms enabled, done once the broker has confirmed the
  // message (basic.ack): it is then in every queue it was routed to. A basic.nack, or the channel
  // or the connection lost before the answer, is an error; the message may or may not have
  // reached its queues then. Several may wait at once.
  boost::asio::awaitable<CommonResult<void>> publish_confirmed(std::string exchange,
                                                               std::string routing_key,
                                                               std::string body);
  // basic.consume with manual acknowledgement and `arguments` (a stream's x-stream-offset, for
  // one). The consumer takes over this channel.
  static boost::asio::awaitable<CommonResult<Consumer>> consume(Channel channel, std::string queue,
                                                                std::string consumer_tag,
                                                                FieldTable arguments = {});

 private:
  void release();

  std::shared_ptr<Connection> connection_;
  std::shared_ptr<ChannelState> state_;
};

}  // namespace tessaline_common::amqp
