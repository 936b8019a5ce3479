// amqps against the private broker's TLS listener, whose certificate names "localhost" only.
#include "broker.hpp"
#include "rabbitmq/pool.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessaline_common {
namespace {

using orvane::test::Broker;
using orvane::test::run;

class Tls : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("SSL_CERT_FILE", Broker::get().tls_ca().c_str(), 1); }
  void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }

  static std::string url(const std::string& host) {
    return "amqps://guest:guest@" + host + ":" + std::to_string(Broker::get().tls_port) + "/";
  }
};

TEST_F(Tls, ConnectsWhenTheCertificateNamesTheHost) {
  const auto pool = run(RabbitMQPool::create({url("localhost"), 1}));
  ASSERT_TRUE(pool) << pool.error().display();
  const auto declared = run((*pool)->declare_fanout_exchange("tessaline.alerts"));
  EXPECT_TRUE(declared) << declared.error().display();
}

TEST_F(Tls, RefusesACertificateForAnotherName) {
  const auto pool = run(RabbitMQPool::create({url("127.0.0.1"), 1}));
  ASSERT_FALSE(pool);
  EXPECT_TRUE(
      pool.error().message().starts_with("Failed to connect: could not connect to "
                                         "127.0.0.1:"))
      << pool.error().message();
}

TEST_F(Tls, RefusesABrokerOutsideTheTrustStore) {
  ::unsetenv("SSL_CERT_FILE");
  const auto pool = run(RabbitMQPool::create({url("localhost"), 1}));
  EXPECT_FALSE(pool);
}

}  // namespace
}  // namespace tessaline_common
