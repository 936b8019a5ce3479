/*
 * Manages a rabbitmq-c connection state for its whole life: the constructor allocates it, open
 * connects, logs in and opens one channel, and the destructor closes what was opened and frees the
 * state. The handle from get is ready for channel calls only after open has returned true.
 */
#pragma once

// A blocking rabbitmq-c connection with one channel, for the benchmark's bare broker tools: the
// library's own calls and nothing around them.
#include <amqp.h>
#include <amqp_tcp_socket.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

constexpr amqp_channel_t CHANNEL = 1;

inline bool reply_ok(const amqp_rpc_reply_t& reply, const char* what) {
  if (reply.reply_type == AMQP_RESPONSE_NORMAL) return true;
  std::fprintf(stderr, "%s failed (reply type %d)\n", what, static_cast<int>(reply.reply_type));
  return false;
}

class BrokerConnection {
 public:
  BrokerConnection() : state_(amqp_new_connection()) {}
  // A copy would make two destructors free the same state.
  BrokerConnection(const BrokerConnection&) = delete;
  BrokerConnection& operator=(const BrokerConnection&) = delete;
  ~BrokerConnection() {
    // open_ is set only once login and channel.open have succeeded, so a failed open skips the
    // closing handshakes.
    if (open_) {
      amqp_channel_close(state_, CHANNEL, AMQP_REPLY_SUCCESS);
      amqp_connection_close(state_, AMQP_REPLY_SUCCESS);
    }
    amqp_destroy_connection(state_);
  }

  // Logs in with the URL's credentials and opens the channel.
  bool open(const std::string& url) {
    // amqp_parse_url writes terminators into its input and leaves info pointing into it, so this
    // copy must outlive the login.
    std::vector<char> text(url.begin(), url.end());
    text.push_back('\0');
    amqp_connection_info info;
    if (amqp_parse_url(text.data(), &info) != AMQP_STATUS_OK) {
      std::fprintf(stderr, "not an AMQP URL: %s\n", url.c_str());
      return false;
    }
    amqp_socket_t* socket = amqp_tcp_socket_new(state_);
    if (socket == nullptr || amqp_socket_open(socket, info.host, info.port) != AMQP_STATUS_OK) {
      std::fprintf(stderr, "cannot connect to %s:%d\n", info.host, info.port);
      return false;
    }
    // A URL with a bare slash after the host and port yields an empty vhost.
    const char* vhost = info.vhost[0] == '\0' ? "/" : info.vhost;
    // The numbers ask for no channel limit, frames of up to 131072 bytes and no heartbeat.
    if (!reply_ok(amqp_login(state_, vhost, 0, 131072, 0, AMQP_SASL_METHOD_PLAIN, info.user,
                             info.password),
                  "login")) {
      return false;
    }
    amqp_channel_open(state_, CHANNEL);
    open_ = reply_ok(amqp_get_rpc_reply(state_), "channel.open");
    return open_;
  }

  amqp_connection_state_t get() const { return state_; }

 private:
  amqp_connection_state_t state_;
  bool open_ = false;
};

}  // namespace bench
