// The QUIC client connection against the simulator's server connection, packets carried in
// memory and time given by the test: handshake, authentication, messages, credit and close.
#include "quic/auth_request.hpp"
#include "quic/client_connection.hpp"
#include "quic/message_framer.hpp"
#include "quic/protocol.hpp"
#include "quic/response_line.hpp"
#include "quic_server/quic_server_connection.hpp"
#include "test_ca.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace ip = boost::asio::ip;

// The library's allocator with a count of the bytes it holds: each block carries its size before
// the part handed out.
struct CountingMemory {
  static constexpr std::size_t HEADER = alignof(std::max_align_t);
  std::int64_t live = 0;
  ngtcp2_mem mem{this, allocate, release, zeroed, resize};

  static CountingMemory& of(void* user_data) { return *static_cast<CountingMemory*>(user_data); }
  static void* allocate(std::size_t size, void* user_data) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + HEADER));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    of(user_data).live += static_cast<std::int64_t>(size);
    return block + HEADER;
  }
  static void release(void* ptr, void* user_data) {
    if (ptr == nullptr) return;
    auto* block = static_cast<unsigned char*>(ptr) - HEADER;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    of(user_data).live -= static_cast<std::int64_t>(size);
    std::free(block);
  }
  static void* zeroed(std::size_t count, std::size_t size, void* user_data) {
    void* ptr = allocate(count * size, user_data);
    if (ptr != nullptr) std::memset(ptr, 0, count * size);
    return ptr;
  }
  static void* resize(void* ptr, std::size_t size, void* user_data) {
    void* fresh = allocate(size, user_data);
    if (fresh == nullptr || ptr == nullptr) return fresh;
    std::size_t old = 0;
    std::memcpy(&old, static_cast<unsigned char*>(ptr) - HEADER, sizeof old);
    std::memcpy(fresh, ptr, std::min(old, size));
    release(ptr, user_data);
    return fresh;
  }
};

class QuicPair : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca_ = new test::TestCa();
    ca_->issue("local", "DNS:localhost,IP:127.0.0.1,IP:::1");
  }
  static void TearDownTestSuite() { delete ca_; }

  void SetUp() override {
    auto trust = client_credentials(ca_->ca_file());
    ASSERT_TRUE(trust) << trust.error().report();
    trust_ = std::move(*trust);
    auto own = sim::server_credentials(ca_->path("local.pem"), ca_->path("local.key"));
    ASSERT_TRUE(own) << own.error().report();
    server_credentials_ = std::move(*own);
  }

  void connect(const std::string& name, const ngtcp2_mem* memory = nullptr) {
    QuicServer server{server_address_, name};
    auto client = ClientConnection::create(server, client_address_, trust_.get(), now_, memory);
    ASSERT_TRUE(client) << client.error().report();
    client_ = std::move(*client);
  }

  // Carries packets both ways until neither side has anything to send; a failure on either side
  // stops it (the test looks at the client's `status()`).
  void pump() {
    for (int round = 0; round < 10000; ++round) {
      now_ += 1'000'000;  // 1 ms per round trip, so that pacing lets packets go
      OutgoingPackets to_server;
      OutgoingPackets to_client;
      if (!client_->write(to_server, now_)) return;
      std::size_t at = 0;
      for (const std::size_t size : to_server.sizes) {
        const std::span<const std::uint8_t> packet(to_server.bytes.data() + at, size);
        at += size;
        if (!server_) {
          auto accepted = sim::QuicServerConnection::accept(
              packet, server_address_, client_address_, server_credentials_.get(), now_);
          ASSERT_TRUE(accepted) << accepted.error().report();
          server_ = std::move(*accepted);
        } else if (!server_->receive(packet, now_)) {
          break;
        }
      }
      if (server_ && !server_->failure() && !server_->write(to_client, now_)) return;
      server_packets_ += to_client.sizes.size();
      at = 0;
      for (const std::size_t size : to_client.sizes) {
        if (!client_->receive({to_client.bytes.data() + at, size}, now_)) return;
        at += size;
      }
      if (on_round) on_round();
      if (to_server.sizes.empty() && to_client.sizes.empty() && !busy()) return;
    }
    FAIL() << "the two sides never went quiet";
  }

  bool busy() const { return server_ && server_->uni_pending() > 0; }

  // Authenticates with `api_key` and answers with `response`; returns the line the client read.
  Result<std::string> authenticate(std::string_view response) {
    if (!client_->handshake_completed()) return Error::msg("no handshake");
    if (auto opened = client_->open_bidi(); !opened) return opened.error();
    client_->send(auth_request("k1"));
    pump();
    if (!server_) return Error::msg("no server");
    auth_seen_ = server_->bidi_received();
    server_->send_bidi(std::string(response));
    pump();
    ResponseLine line;
    std::string_view bytes = client_->bidi_received();
    auto taken = line.take(bytes);
    if (!taken) return taken.error();
    if (!*taken) return ResponseLine::stream_failed("incomplete");
    return std::move(line).line();
  }

  // Reads every complete message now at the head of the client's queue, in order.
  std::vector<std::string> read_messages() {
    std::vector<std::string> messages;
    for (;;) {
      UniStreamQueue::Stream* head = client_->uni().head();
      if (head == nullptr) break;
      const std::size_t used = framer_.take(head->data);
      client_->consumed(client_->uni().head_id(), used);
      head->data.erase(0, used);
      if (!framer_.done() && !head->fin && !head->reset) break;  // more to come
      if (framer_.state() == MessageFramer::State::complete) {
        messages.push_back(framer_.take_payload());
      }
      client_->finish_head();
      framer_ = MessageFramer();
    }
    return messages;
  }

  // Pumps until both sides go quiet, reading every message as it comes; the messages in order.
  std::vector<std::string> pump_and_read() {
    std::vector<std::string> received;
    on_round = [&] {
      for (auto& m : read_messages()) received.push_back(std::move(m));
    };
    pump();
    on_round = nullptr;
    return received;
  }

  static test::TestCa* ca_;
  TlsCredentials trust_;
  TlsCredentials server_credentials_;
  ip::udp::endpoint server_address_{ip::make_address("127.0.0.1"), 4433};
  ip::udp::endpoint client_address_{ip::make_address("127.0.0.1"), 50000};
  std::uint64_t now_ = 1'000'000'000;
  CountingMemory memory_;  // before the client, which may allocate with it until its end
  std::unique_ptr<ClientConnection> client_;
  std::unique_ptr<sim::QuicServerConnection> server_;
  std::function<void()> on_round;
  std::string auth_seen_;
  MessageFramer framer_;
  std::size_t server_packets_ = 0;  // packets the server has written to the client
};
test::TestCa* QuicPair::ca_ = nullptr;

TEST_F(QuicPair, HandshakeAuthenticationAndTheShutdownClose) {
  connect("localhost");
  pump();
  ASSERT_TRUE(client_->status()) << client_->status().error().message();
  ASSERT_TRUE(client_->handshake_completed());

  auto line = authenticate("{\"status\":\"ok\"}\n");
  ASSERT_TRUE(line) << line.error().report();
  EXPECT_EQ(*line, "{\"status\":\"ok\"}");
  EXPECT_EQ(auth_seen_, "{\"action\":\"auth\",\"api_key\":\"k1\"}\n");

  client_->send(QUIC_PONG);
  pump();
  EXPECT_EQ(server_->bidi_received(), auth_seen_ + std::string(QUIC_PONG));

  OutgoingPackets out;
  ASSERT_TRUE(client_->close(SHUTDOWN_CLOSE_CODE, SHUTDOWN_CLOSE_REASON, out, now_));
  ASSERT_EQ(out.sizes.size(), 1U);
  EXPECT_FALSE(server_->receive({out.bytes.data(), out.sizes[0]}, now_));
  ASSERT_TRUE(server_->peer_close());
  EXPECT_TRUE(server_->peer_close()->application);
  EXPECT_EQ(server_->peer_close()->code, 0U);
  EXPECT_EQ(server_->peer_close()->reason, "shutdown");
}

TEST_F(QuicPair, MessagesArriveInOrderWellPastTheInitialStreamLimit) {
  connect("127.0.0.1");
  pump();
  ASSERT_TRUE(client_->handshake_completed());
  ASSERT_TRUE(authenticate("{\"ok\":true}\n"));

  // Far more messages than the client's initial limit of streams: without credit given back per
  // finished stream the server would stall at the limit.
  constexpr int total = 1000;
  int sent = 0;
  std::vector<std::string> received;
  on_round = [&] {
    while (sent < total && server_->send_uni(framed_message(fmt::format("message {}", sent))))
      ++sent;
    for (auto& m : read_messages()) received.push_back(std::move(m));
  };
  pump();
  on_round = nullptr;
  ASSERT_TRUE(client_->status()) << client_->status().error().message();
  EXPECT_EQ(sent, total);
  ASSERT_EQ(received.size(), static_cast<std::size_t>(total));
  for (int i = 0; i < total; ++i) EXPECT_EQ(received[i], fmt::format("message {}", i));
}

// Each message is a stream of its own; short ones share packets rather than take one each.
TEST_F(QuicPair, ShortMessagesShareTheServersPackets) {
  connect("localhost");
  pump();
  ASSERT_TRUE(authenticate("{\"status\":\"ok\"}\n"));
  constexpr int total = 60;  // within the client's initial stream limit: all go at once
  for (int i = 0; i < total; ++i) {
    ASSERT_TRUE(server_->send_uni(framed_message(fmt::format("message {}", i))));
  }
  const std::size_t before = server_packets_;
  const std::vector<std::string> received = pump_and_read();
  ASSERT_TRUE(client_->status()) << client_->status().error().message();
  ASSERT_EQ(received.size(), static_cast<std::size_t>(total));
  for (int i = 0; i < total; ++i) EXPECT_EQ(received[i], fmt::format("message {}", i));
  // 60 messages of 14-15 bytes and their frames fit in a few packets; acknowledgements add some.
  EXPECT_LT(server_packets_ - before, 10U);
}

// What a connection holds after many messages: nothing more than before them. Our side forgets each
// stream once read, and the library frees each finished server-opened stream once it is closed.
TEST_F(QuicPair, FinishedStreamsLeaveNoMemoryBehind) {
  connect("localhost", &memory_.mem);
  pump();
  ASSERT_TRUE(authenticate("{\"status\":\"ok\"}\n"));
  const std::string message = framed_message(std::string(800, 'm'));
  const auto send = [&](int total) {
    int sent = 0;
    int received = 0;
    on_round = [&] {
      while (sent < total && server_->send_uni(message)) ++sent;
      received += static_cast<int>(read_messages().size());
    };
    pump();
    on_round = nullptr;
    EXPECT_EQ(received, total);
  };
  send(1000);  // the windows and buffers of a connection in use
  const std::int64_t settled = memory_.live;
  constexpr int MESSAGES = 200000;
  send(MESSAGES);
  ASSERT_TRUE(client_->status()) << client_->status().error().message();
  EXPECT_EQ(client_->uni().waiting(), 0U);
  EXPECT_EQ(client_->uni().head(), nullptr);
  std::printf("connection memory: %lld bytes settled, %lld bytes after %d more messages\n",
              static_cast<long long>(settled), static_cast<long long>(memory_.live), MESSAGES);
  // A few buffers may still change size with the traffic; one byte per message would be 200 KB.
  EXPECT_LT(memory_.live - settled, 32 * 1024);
}

TEST_F(QuicPair, LargestMessageAndOneTooLargeKeepTheConnection) {
  connect("localhost");
  pump();
  ASSERT_TRUE(authenticate("{\"status\":\"ok\"}\n"));
  const std::string largest(MAX_QUIC_PAYLOAD, 'x');
  ASSERT_TRUE(server_->send_uni(framed_message(largest)));
  ASSERT_TRUE(server_->send_uni(framed_message(std::string(MAX_QUIC_PAYLOAD + 1, 'y'))));
  ASSERT_TRUE(server_->send_uni(framed_message("after")));
  const std::vector<std::string> received = pump_and_read();
  ASSERT_TRUE(client_->status()) << client_->status().error().message();
  ASSERT_EQ(received.size(), 2U);
  EXPECT_EQ(received[0], largest);
  EXPECT_EQ(received[1], "after");
}

// A server that never answers: the library has no handshake time-out of its own, the client sets
// ten seconds (the idle time-out, thirty, would come later). The clock is driven by hand.
TEST_F(QuicPair, ASilentServerEndsTheHandshakeAfterTenSeconds) {
  connect("localhost");
  const std::uint64_t started = now_;
  OutgoingPackets dropped;
  ASSERT_TRUE(client_->write(dropped, now_));
  EXPECT_FALSE(dropped.sizes.empty()) << "the first flight went out";
  while (client_->status()) {
    const std::uint64_t due = client_->expiry();
    ASSERT_LT(due - started, 31 * NGTCP2_SECONDS) << "no time-out before the idle one";
    now_ = std::max(now_, due);
    if (client_->on_expiry(now_)) {
      dropped.clear();
      (void)client_->write(dropped, now_);  // retransmissions, lost like the rest
    }
  }
  EXPECT_EQ(client_->status().error().message(), "timed out during the handshake");
  EXPECT_GE(now_ - started, 10 * NGTCP2_SECONDS);
  EXPECT_LT(now_ - started, 11 * NGTCP2_SECONDS);
}

TEST_F(QuicPair, ACertificateForAnotherNameIsRefused) {
  connect("alerts.example");
  pump();
  EXPECT_FALSE(client_->handshake_completed());
  ASSERT_FALSE(client_->status());
  const Error failure = client_->status().error();
  EXPECT_TRUE(failure.message().starts_with("TLS error: ")) << failure.message();
}

}  // namespace
}  // namespace orvane
