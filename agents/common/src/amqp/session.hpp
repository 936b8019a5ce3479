#pragma once

#include "amqp/channel_state.hpp"
#include "amqp/consumer_queue.hpp"
#include "amqp/uri.hpp"
#include "error.hpp"

#include <amqp.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaline_common::amqp {

// The client connection as its owner thread sees it. Every call into the client library happens
// here, on that one thread. Also answers what the client leaves to its user: the close-ok after
// a close sent by the broker, reading frames that arrived during another request, heartbeats.
class Session {
 public:
  explicit Session(std::atomic<bool>& open_flag) : open_flag_(open_flag) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  // Opens the socket (TLS for amqps) and logs in, with a heartbeat of `heartbeat_seconds`. The
  // connect and the login each take at most `attempt_timeout`, when given.
  CommonResult<void> connect(const AmqpUri& uri, int heartbeat_seconds,
                             std::optional<std::chrono::milliseconds> attempt_timeout);
  bool is_open() const { return raw_ != nullptr; }
  // The socket to wait on, or -1 once the connection is gone.
  int socket_fd() const;
  // How long the owner may sleep before it must call into the client again (heartbeats).
  std::chrono::milliseconds idle_limit() const;

  amqp_connection_state_t raw() const { return raw_; }

  // Fails with the reason when the channel or the connection is closed.
  CommonResult<void> usable(const ChannelState& channel) const;
  // The error of the last RPC on `channel`, after doing what it requires of us: a close-ok for
  // a close sent by the broker, giving up the connection after a library failure.
  CommonError rpc_error(std::uint16_t channel);
  // A failed non-RPC call (a send): the connection is unusable afterwards.
  CommonError send_error(int status);

  CommonResult<std::shared_ptr<ChannelState>> open_channel();
  // channel.close and wait for close-ok; nothing when the channel is already closed.
  void close_channel(const std::shared_ptr<ChannelState>& channel);
  void attach_consumer(const std::shared_ptr<ChannelState>& channel,
                       std::shared_ptr<ConsumerQueue> queue,
                       std::shared_ptr<const Acknowledger> acknowledger);
  void detach_consumer(std::uint16_t channel);
  // What hears the broker's answer to one confirmed publish: nothing for a basic.ack, an error
  // for a basic.nack or for the channel or the connection lost first. Called on the owner.
  using ConfirmDone = std::function<void(CommonResult<void>)>;
  // confirm.select: from now on the broker confirms every message published on the channel.
  CommonResult<void> select_confirms(const std::shared_ptr<ChannelState>& channel);
  // basic.publish on a channel in confirm mode; `done` hears the broker's answer later, or at
  // once when the publish cannot be sent.
  void publish_confirmed(const std::shared_ptr<ChannelState>& channel, const std::string& exchange,
                         const std::string& routing_key, const std::string& body, ConfirmDone done);

  // Every settlement in order, written together: the socket is corked around them.
  void settle(const std::shared_ptr<ChannelState>& channel,
              std::span<const Settlement> settlements);

  // The socket had something to read: the broker is alive, even when all it sent was a heartbeat
  // (which the client swallows without showing us a frame).
  void note_readable() { last_heard_ = std::chrono::steady_clock::now(); }

  // Reads and handles every frame the client already holds in its queue or buffer and, when
  // `read_socket` (the socket was readable, or the owner woke for the heartbeat), what one read of
  // the socket brings. Deliveries go to their consumers one batch per consumer. Also sends a
  // heartbeat when one is due. The socket is touched only when `read_socket` or a frame is
  // partly buffered, so a turn woken by a request alone costs no system call here.
  void pump(bool read_socket);

  // Frames wait in the client's queue or its read buffer.
  bool buffered() const;

  // The polite end: connection.close and wait for close-ok.
  void close();

  // The one call allowed from any thread: shuts the socket down under whatever the owner is
  // blocked in, which then fails at once. Nothing when the connection is already gone.
  void abort_socket();

 private:
  struct ConsumerEntry {
    std::shared_ptr<ConsumerQueue> queue;
    std::shared_ptr<const Acknowledger> acknowledger;
    std::vector<Delivery> batch;
    std::vector<Delivery> spares;  // taken back from the queue's return lane, filled again
  };

  // The publishes of one channel in confirm mode: the broker numbers them from 1 in the order
  // they were sent, and answers for one or for every one up to a number.
  struct ConfirmLane {
    std::uint64_t next_tag = 1;
    std::map<std::uint64_t, ConfirmDone> waiting;
  };

  void handle_frame(const amqp_frame_t& frame);
  // The broker's basic.ack (`positive`) or basic.nack for `tag`, or for every tag up to it.
  void on_confirm(std::uint16_t channel, std::uint64_t tag, bool multiple, bool positive);
  // Every publish of `channel` still waiting fails with `reason`; the lane goes.
  void fail_confirms(std::uint16_t channel, const std::string& reason);
  void handle_delivery(std::uint16_t channel, const amqp_basic_deliver_t& deliver);
  // Answers a close that the broker sent in place of a reply (channel.close or connection.close)
  // and forgets the channel or the connection; false when the reply carries no close.
  bool answer_broker_close(std::uint16_t channel, const amqp_rpc_reply_t& reply);
  void on_broker_channel_close(std::uint16_t channel, const amqp_channel_close_t& close);
  void on_broker_connection_close(const amqp_connection_close_t& close);
  // The channel's consumer fails with `reason`, its publishes waiting for confirms with its text.
  void forget_channel(std::uint16_t channel, const CommonError& reason);
  // `reply_code`: that of the broker's connection.close that killed it, 0 for any other death.
  void mark_dead(std::string reason, std::uint16_t reply_code = 0);
  void flush_batches();

  std::atomic<bool>& open_flag_;
  amqp_connection_state_t raw_ = nullptr;
  // The socket while it is open. The client closes it only under this mutex, so abort_socket can
  // never shut down a descriptor number that was closed and handed out again.
  std::mutex socket_mutex_;
  int live_fd_ = -1;
  int heartbeat_seconds_ = 0;
  std::chrono::steady_clock::time_point last_heard_;
  std::string dead_reason_ = "connection is not open";
  std::uint16_t dead_reply_code_ = 0;
  std::map<std::uint16_t, std::shared_ptr<ChannelState>> channels_;
  std::map<std::uint16_t, ConsumerEntry> consumers_;
  std::map<std::uint16_t, ConfirmLane> confirms_;
  std::uint16_t next_channel_ = 1;
};

}  // namespace tessaline_common::amqp
