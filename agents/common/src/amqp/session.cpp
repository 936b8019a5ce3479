#include "amqp/session.hpp"

#include "amqp/reply_text.hpp"
#include "amqp/socket_cork.hpp"

#include <amqp_ssl_socket.h>
#include <amqp_tcp_socket.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <string_view>

namespace tessaline_common::amqp {

namespace {

// The x-stream-offset header a stream puts on each delivery (a signed long, or any integer).
std::optional<std::int64_t> stream_offset_of(const amqp_basic_properties_t& properties) {
  if ((properties._flags & AMQP_BASIC_HEADERS_FLAG) == 0) return std::nullopt;
  const amqp_table_t& headers = properties.headers;
  for (int i = 0; i < headers.num_entries; ++i) {
    const amqp_table_entry_t& entry = headers.entries[i];
    const std::string_view key(static_cast<const char*>(entry.key.bytes), entry.key.len);
    if (key != "x-stream-offset") continue;
    switch (entry.value.kind) {
      case AMQP_FIELD_KIND_I64:
        return entry.value.value.i64;
      case AMQP_FIELD_KIND_U64:
        return static_cast<std::int64_t>(entry.value.value.u64);
      case AMQP_FIELD_KIND_I32:
        return entry.value.value.i32;
      case AMQP_FIELD_KIND_U32:
        return entry.value.value.u32;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string_view text_of(amqp_bytes_t bytes) {
  return {static_cast<const char*>(bytes.bytes), bytes.len};
}

std::string reply_error_text(const amqp_rpc_reply_t& reply) {
  switch (reply.reply_type) {
    case AMQP_RESPONSE_NORMAL:
      return "no error";
    case AMQP_RESPONSE_NONE:
      return "the client returned no reply";
    case AMQP_RESPONSE_LIBRARY_EXCEPTION:
      return library_error_text(reply.library_error);
    case AMQP_RESPONSE_SERVER_EXCEPTION:
      break;
  }
  if (reply.reply.id == AMQP_CONNECTION_CLOSE_METHOD) {
    const auto* close = static_cast<const amqp_connection_close_t*>(reply.reply.decoded);
    return broker_close_text(true, close->reply_code, text_of(close->reply_text));
  }
  if (reply.reply.id == AMQP_CHANNEL_CLOSE_METHOD) {
    const auto* close = static_cast<const amqp_channel_close_t*>(reply.reply.decoded);
    return broker_close_text(false, close->reply_code, text_of(close->reply_text));
  }
  return "unexpected reply from the broker (method " + std::to_string(reply.reply.id) + ")";
}

// The reply code of the broker's close in `reply`; 0 when the reply carries no close.
std::uint16_t reply_code_of(const amqp_rpc_reply_t& reply) {
  if (reply.reply_type != AMQP_RESPONSE_SERVER_EXCEPTION) return 0;
  if (reply.reply.id == AMQP_CONNECTION_CLOSE_METHOD) {
    return static_cast<const amqp_connection_close_t*>(reply.reply.decoded)->reply_code;
  }
  if (reply.reply.id == AMQP_CHANNEL_CLOSE_METHOD) {
    return static_cast<const amqp_channel_close_t*>(reply.reply.decoded)->reply_code;
  }
  return 0;
}

constexpr int FRAME_MAX = 131072;

}  // namespace

Session::~Session() {
  // Nobody may wait for ever on a confirm that can no longer come.
  while (!confirms_.empty()) fail_confirms(confirms_.begin()->first, "connection closed");
  if (raw_ != nullptr) amqp_destroy_connection(raw_);
}

CommonResult<void> Session::connect(const AmqpUri& uri, int heartbeat_seconds,
                                    std::optional<std::chrono::milliseconds> attempt_timeout) {
  raw_ = amqp_new_connection();
  if (raw_ == nullptr) return CommonError::rabbitmq("out of memory");
  amqp_socket_t* socket = uri.tls ? amqp_ssl_socket_new(raw_) : amqp_tcp_socket_new(raw_);
  if (socket == nullptr) {
    mark_dead("could not create a socket");
    return CommonError::rabbitmq(dead_reason_);
  }
  if (uri.tls) {
    // The system's trust store (or SSL_CERT_FILE / SSL_CERT_DIR), and the broker's name checked.
    auto* context = static_cast<SSL_CTX*>(amqp_ssl_socket_get_context(socket));
    SSL_CTX_set_default_verify_paths(context);
    amqp_ssl_socket_set_verify_peer(socket, 1);
    amqp_ssl_socket_set_verify_hostname(socket, 1);
  }

  const std::string where = uri.host + ":" + std::to_string(uri.port);
  timeval connect_timeout{10, 0};
  if (attempt_timeout) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(*attempt_timeout);
    connect_timeout = timeval{static_cast<time_t>(micros.count() / 1'000'000),
                              static_cast<suseconds_t>(micros.count() % 1'000'000)};
    // A node that takes the connection but never answers must not hold the caller either.
    (void)amqp_set_handshake_timeout(raw_, &connect_timeout);
  }
  const int status = amqp_socket_open_noblock(socket, uri.host.c_str(), uri.port, &connect_timeout);
  if (status != AMQP_STATUS_OK) {
    mark_dead("could not connect to " + where + ": " + library_error_text(status));
    return CommonError::rabbitmq(dead_reason_);
  }
  {
    std::lock_guard lock(socket_mutex_);
    live_fd_ = amqp_get_sockfd(raw_);
  }

  // The client's default properties plus consumer_cancel_notify, without which the broker
  // does not tell a consumer that its queue was deleted and the stream would never end.
  amqp_table_entry_t capability{};
  capability.key = amqp_cstring_bytes("consumer_cancel_notify");
  capability.value.kind = AMQP_FIELD_KIND_BOOLEAN;
  capability.value.value.boolean = 1;
  amqp_table_entry_t property{};
  property.key = amqp_cstring_bytes("capabilities");
  property.value.kind = AMQP_FIELD_KIND_TABLE;
  property.value.value.table = amqp_table_t{1, &capability};
  const amqp_table_t properties{1, &property};
  const amqp_rpc_reply_t reply = amqp_login_with_properties(
      raw_, uri.vhost.c_str(), 0, FRAME_MAX, heartbeat_seconds, &properties, AMQP_SASL_METHOD_PLAIN,
      uri.user.c_str(), uri.password.c_str());
  if (reply.reply_type != AMQP_RESPONSE_NORMAL) {
    std::string text = "login to " + where + " failed: " + reply_error_text(reply);
    const std::uint16_t code = reply_code_of(reply);
    answer_broker_close(0, reply);
    mark_dead(text);
    return CommonError::rabbitmq(std::move(text), code);
  }
  heartbeat_seconds_ = amqp_get_heartbeat(raw_);
  last_heard_ = std::chrono::steady_clock::now();
  open_flag_.store(true);
  return {};
}

int Session::socket_fd() const {
  return raw_ == nullptr ? -1 : amqp_get_sockfd(raw_);
}

std::chrono::milliseconds Session::idle_limit() const {
  if (heartbeat_seconds_ <= 0) return std::chrono::seconds(5);
  // A quarter of the interval leaves room for a busy owner and a late wake-up.
  return std::max<std::chrono::milliseconds>(std::chrono::seconds(heartbeat_seconds_) / 4,
                                             std::chrono::milliseconds(250));
}

CommonResult<void> Session::usable(const ChannelState& channel) const {
  if (raw_ == nullptr) return CommonError::rabbitmq("connection is closed: " + dead_reason_);
  if (!channel.open.load()) {
    return CommonError::rabbitmq("channel " + std::to_string(channel.id) + " is closed");
  }
  return {};
}

CommonError Session::rpc_error(std::uint16_t channel) {
  const amqp_rpc_reply_t reply = amqp_get_rpc_reply(raw_);
  std::string text = reply_error_text(reply);
  // Anything but the broker's close (a library failure mid-request) leaves the connection in no
  // known state.
  const std::uint16_t code = reply_code_of(reply);
  if (!answer_broker_close(channel, reply)) mark_dead(text);
  return CommonError::rabbitmq(std::move(text), code);
}

CommonError Session::send_error(int status) {
  std::string text = library_error_text(status);
  mark_dead(text);
  return CommonError::rabbitmq(std::move(text));
}

CommonResult<std::shared_ptr<ChannelState>> Session::open_channel() {
  if (raw_ == nullptr) return CommonError::rabbitmq("connection is closed: " + dead_reason_);
  int channel_max = amqp_get_channel_max(raw_);
  if (channel_max <= 0 || channel_max > 65535) channel_max = 65535;
  // Numbers are handed out in rotation, so a number just closed is not reused at once.
  std::uint16_t id = 0;
  for (int tried = 0; tried < channel_max; ++tried) {
    const std::uint16_t candidate = next_channel_;
    next_channel_ = candidate >= channel_max ? 1 : static_cast<std::uint16_t>(candidate + 1);
    if (!channels_.contains(candidate)) {
      id = candidate;
      break;
    }
  }
  if (id == 0) return CommonError::rabbitmq("no free channel number");
  if (amqp_channel_open(raw_, id) == nullptr) return rpc_error(id);
  auto state = std::make_shared<ChannelState>(id);
  channels_.emplace(id, state);
  return state;
}

void Session::close_channel(const std::shared_ptr<ChannelState>& channel) {
  const auto found = channels_.find(channel->id);
  if (found == channels_.end() || found->second != channel || raw_ == nullptr) return;
  const amqp_rpc_reply_t reply = amqp_channel_close(raw_, channel->id, AMQP_REPLY_SUCCESS);
  if (reply.reply_type != AMQP_RESPONSE_NORMAL) {
    (void)rpc_error(channel->id);
    return;
  }
  forget_channel(channel->id, CommonError::rabbitmq("channel closed"));
}

void Session::attach_consumer(const std::shared_ptr<ChannelState>& channel,
                              std::shared_ptr<ConsumerQueue> queue,
                              std::shared_ptr<const Acknowledger> acknowledger) {
  consumers_[channel->id] = ConsumerEntry{std::move(queue), std::move(acknowledger), {}, {}};
}

void Session::detach_consumer(std::uint16_t channel) {
  consumers_.erase(channel);
}

void Session::settle(const std::shared_ptr<ChannelState>& channel,
                     std::span<const Settlement> settlements) {
  const auto found = channels_.find(channel->id);
  // A tag belongs to one channel: after that channel closed, the broker has requeued it anyway.
  if (raw_ == nullptr || found == channels_.end() || found->second != channel) return;
  int failed = AMQP_STATUS_OK;
  {
    // The client writes each method on its own; corked, a batch leaves in full segments.
    const SocketCork cork(settlements.size() > 1 ? amqp_get_sockfd(raw_) : -1);
    for (const Settlement& settlement : settlements) {
      const int status = settlement.positive
                             ? amqp_basic_ack(raw_, channel->id, settlement.delivery_tag, 0)
                             : amqp_basic_nack(raw_, channel->id, settlement.delivery_tag, 0,
                                               settlement.requeue ? 1 : 0);
      if (status != AMQP_STATUS_OK) {
        failed = status;
        break;
      }
    }
  }  // uncorked before a failure closes the socket
  if (failed != AMQP_STATUS_OK) (void)send_error(failed);
}

CommonResult<void> Session::select_confirms(const std::shared_ptr<ChannelState>& channel) {
  if (auto ready = usable(*channel); !ready) return ready;
  if (amqp_confirm_select(raw_, channel->id) == nullptr) return rpc_error(channel->id);
  confirms_.try_emplace(channel->id);
  return {};
}

void Session::publish_confirmed(const std::shared_ptr<ChannelState>& channel,
                                const std::string& exchange, const std::string& routing_key,
                                const std::string& body, ConfirmDone done) {
  if (auto ready = usable(*channel); !ready) {
    done(ready.error());
    return;
  }
  const auto lane = confirms_.find(channel->id);
  if (lane == confirms_.end()) {
    done(CommonError::rabbitmq("channel " + std::to_string(channel->id) +
                               " is not in confirm mode"));
    return;
  }
  const amqp_bytes_t payload{body.size(), const_cast<char*>(body.data())};
  const int status =
      amqp_basic_publish(raw_, channel->id, amqp_cstring_bytes(exchange.c_str()),
                         amqp_cstring_bytes(routing_key.c_str()), 0, 0, nullptr, payload);
  if (status != AMQP_STATUS_OK) {
    done(send_error(status));  // the connection is gone, and the lane with it
    return;
  }
  lane->second.waiting.emplace(lane->second.next_tag++, std::move(done));
}

void Session::on_confirm(std::uint16_t channel, std::uint64_t tag, bool multiple, bool positive) {
  const auto lane = confirms_.find(channel);
  if (lane == confirms_.end()) return;
  auto& waiting = lane->second.waiting;
  const auto first = multiple ? waiting.begin() : waiting.lower_bound(tag);
  const auto last = waiting.upper_bound(tag);
  for (auto it = first; it != last; ++it) {
    if (positive) {
      it->second({});
    } else {
      it->second(CommonError::rabbitmq("the broker refused the message (basic.nack)"));
    }
  }
  waiting.erase(first, last);
}

void Session::fail_confirms(std::uint16_t channel, const std::string& reason) {
  const auto lane = confirms_.find(channel);
  if (lane == confirms_.end()) return;
  // Taken out first: an answer may start another publish on this session.
  auto waiting = std::move(lane->second.waiting);
  confirms_.erase(lane);
  for (auto& [tag, done] : waiting) {
    done(CommonError::rabbitmq("publish not confirmed: " + reason));
  }
}

bool Session::buffered() const {
  return raw_ != nullptr && (amqp_frames_enqueued(raw_) != 0 || amqp_data_in_buffer(raw_) != 0);
}

void Session::pump(bool read_socket) {
  // A send that would block makes the client read the socket first; what it read then (often
  // just a heartbeat, which it swallows without showing us a frame) waits in its buffer or queue,
  // and the socket is no longer readable for note_readable to see. A busy publisher would
  // otherwise seem to hear nothing.
  if (buffered()) last_heard_ = std::chrono::steady_clock::now();
  // The first call may read the socket (it does once the client holds nothing); later ones take
  // what that read buffered. When the buffer runs dry the owner's poll says whether more came.
  bool may_read = read_socket;
  while (raw_ != nullptr && (may_read || buffered())) {
    may_read = false;
    amqp_frame_t frame{};
    timeval now{0, 0};
    const int status = amqp_simple_wait_frame_noblock(raw_, &frame, &now);
    if (status == AMQP_STATUS_TIMEOUT) break;
    if (status != AMQP_STATUS_OK) {
      mark_dead(library_error_text(status));
      break;
    }
    last_heard_ = std::chrono::steady_clock::now();
    handle_frame(frame);
  }
  flush_batches();
  if (raw_ == nullptr) return;
  amqp_maybe_release_buffers(raw_);
  // The client notices a silent broker only while it waits; we never wait inside it.
  if (heartbeat_seconds_ > 0 && std::chrono::steady_clock::now() - last_heard_ >
                                    std::chrono::seconds(2 * heartbeat_seconds_)) {
    mark_dead(library_error_text(AMQP_STATUS_HEARTBEAT_TIMEOUT));
  }
}

void Session::handle_frame(const amqp_frame_t& frame) {
  if (frame.frame_type != AMQP_FRAME_METHOD) return;  // stray content of a closed channel
  switch (frame.payload.method.id) {
    case AMQP_BASIC_DELIVER_METHOD:
      handle_delivery(frame.channel,
                      *static_cast<const amqp_basic_deliver_t*>(frame.payload.method.decoded));
      break;
    case AMQP_BASIC_ACK_METHOD: {
      const auto& ack = *static_cast<const amqp_basic_ack_t*>(frame.payload.method.decoded);
      on_confirm(frame.channel, ack.delivery_tag, ack.multiple != 0, true);
      break;
    }
    case AMQP_BASIC_NACK_METHOD: {
      const auto& nack = *static_cast<const amqp_basic_nack_t*>(frame.payload.method.decoded);
      on_confirm(frame.channel, nack.delivery_tag, nack.multiple != 0, false);
      break;
    }
    case AMQP_CHANNEL_CLOSE_METHOD:
      on_broker_channel_close(
          frame.channel, *static_cast<const amqp_channel_close_t*>(frame.payload.method.decoded));
      break;
    case AMQP_CONNECTION_CLOSE_METHOD:
      on_broker_connection_close(
          *static_cast<const amqp_connection_close_t*>(frame.payload.method.decoded));
      break;
    case AMQP_BASIC_CANCEL_METHOD: {
      // The broker cancelled the consumer (its queue was deleted): the stream ends.
      const auto found = consumers_.find(frame.channel);
      if (found != consumers_.end()) {
        found->second.queue->push(found->second.batch);
        found->second.queue->end();
        consumers_.erase(found);
      }
      break;
    }
    default:
      break;
  }
}

void Session::handle_delivery(std::uint16_t channel, const amqp_basic_deliver_t& deliver) {
  const auto found = consumers_.find(channel);
  // Filled before the body is read (the method's fields live in the client's frame memory), in a
  // delivery the consumer gave back when there is one: its strings keep their storage.
  Delivery* delivery = nullptr;
  if (found != consumers_.end()) {
    ConsumerEntry& entry = found->second;
    if (entry.spares.empty()) {
      entry.batch.emplace_back();
    } else {
      entry.batch.push_back(std::move(entry.spares.back()));
      entry.spares.pop_back();
    }
    delivery = &entry.batch.back();
    delivery->delivery_tag = deliver.delivery_tag;
    delivery->redelivered = deliver.redelivered != 0;
    delivery->exchange.assign(text_of(deliver.exchange));
    delivery->routing_key.assign(text_of(deliver.routing_key));
    delivery->acknowledger = entry.acknowledger;
  }

  amqp_message_t message{};
  const amqp_rpc_reply_t reply = amqp_read_message(raw_, channel, &message, 0);
  if (reply.reply_type != AMQP_RESPONSE_NORMAL) {
    if (delivery != nullptr) found->second.batch.pop_back();
    // amqp_read_message leaves the reply where rpc_error looks for it only for RPCs.
    if (!answer_broker_close(channel, reply)) mark_dead(reply_error_text(reply));
    return;
  }
  // Without its consumer (gone) the message is only read off the wire; the broker requeues it.
  if (delivery != nullptr) {
    delivery->body.assign(text_of(message.body));
    delivery->stream_offset = stream_offset_of(message.properties);
  }
  amqp_destroy_message(&message);
}

bool Session::answer_broker_close(std::uint16_t channel, const amqp_rpc_reply_t& reply) {
  if (reply.reply_type != AMQP_RESPONSE_SERVER_EXCEPTION) return false;
  switch (reply.reply.id) {
    case AMQP_CHANNEL_CLOSE_METHOD:
      on_broker_channel_close(channel,
                              *static_cast<const amqp_channel_close_t*>(reply.reply.decoded));
      return true;
    case AMQP_CONNECTION_CLOSE_METHOD:
      on_broker_connection_close(*static_cast<const amqp_connection_close_t*>(reply.reply.decoded));
      return true;
    default:
      return false;
  }
}

void Session::on_broker_channel_close(std::uint16_t channel, const amqp_channel_close_t& close) {
  // The client does not answer the broker's channel.close; an unanswered one makes the next
  // channel.open on that number kill the whole connection.
  amqp_channel_close_ok_t ok{};
  const int status = amqp_send_method(raw_, channel, AMQP_CHANNEL_CLOSE_OK_METHOD, &ok);
  forget_channel(channel, CommonError::rabbitmq(
                              broker_close_text(false, close.reply_code, text_of(close.reply_text)),
                              close.reply_code));
  if (status != AMQP_STATUS_OK) mark_dead(library_error_text(status));
}

void Session::on_broker_connection_close(const amqp_connection_close_t& close) {
  std::string text = broker_close_text(true, close.reply_code, text_of(close.reply_text));
  amqp_connection_close_ok_t ok{};
  amqp_send_method(raw_, 0, AMQP_CONNECTION_CLOSE_OK_METHOD, &ok);
  mark_dead(std::move(text), close.reply_code);
}

void Session::forget_channel(std::uint16_t channel, const CommonError& reason) {
  const auto found = channels_.find(channel);
  if (found != channels_.end()) {
    found->second->open.store(false);
    channels_.erase(found);
  }
  const auto consumer = consumers_.find(channel);
  if (consumer != consumers_.end()) {
    // Deliveries not yet handed over can no longer be acknowledged; the broker requeues them.
    consumer->second.queue->fail(reason);
    consumers_.erase(consumer);
  }
  fail_confirms(channel, std::string(reason.message()));
}

void Session::mark_dead(std::string reason, std::uint16_t reply_code) {
  dead_reason_ = std::move(reason);
  dead_reply_code_ = reply_code;
  open_flag_.store(false);
  for (auto& [id, state] : channels_) state->open.store(false);
  channels_.clear();
  for (auto& [id, consumer] : consumers_) {
    consumer.queue->fail(CommonError::rabbitmq(dead_reason_, dead_reply_code_));
  }
  consumers_.clear();
  while (!confirms_.empty()) fail_confirms(confirms_.begin()->first, dead_reason_);
  if (raw_ != nullptr) {
    std::lock_guard lock(socket_mutex_);
    live_fd_ = -1;
    amqp_destroy_connection(raw_);
    raw_ = nullptr;
  }
}

void Session::flush_batches() {
  for (auto& [id, consumer] : consumers_) {
    if (consumer.batch.empty()) continue;
    consumer.queue->return_lane().take_back(consumer.spares);
    consumer.queue->push(consumer.batch);
  }
}

void Session::abort_socket() {
  std::lock_guard lock(socket_mutex_);
  if (live_fd_ >= 0) (void)::shutdown(live_fd_, SHUT_RDWR);
}

void Session::close() {
  if (raw_ == nullptr) return;
  (void)amqp_connection_close(raw_, AMQP_REPLY_SUCCESS);
  mark_dead("connection closed");
}

}  // namespace tessaline_common::amqp
