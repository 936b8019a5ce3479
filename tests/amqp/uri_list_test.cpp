// Lists of broker URIs: the nodes of a cluster, parsed, masked and named.
#include "amqp/uri_list.hpp"

#include <gtest/gtest.h>

namespace tessaline_common::amqp {
namespace {

TEST(UriList, NodesInTheOrderWritten) {
  const auto nodes =
      parse_amqp_uri_list("amqp://a:5672, amqp://u:p%2Cw@b:5673/v ,amqps://c,amqp://[::1]:5674");
  ASSERT_TRUE(nodes) << nodes.error().message();
  ASSERT_EQ(nodes->size(), 4U);
  EXPECT_EQ((*nodes)[0].text, "amqp://a:5672");
  EXPECT_EQ((*nodes)[1].text, "amqp://u:p%2Cw@b:5673/v");  // spaces around an element go
  EXPECT_EQ((*nodes)[1].uri.password, "p,w");              // an encoded comma stays in it
  EXPECT_EQ((*nodes)[1].uri.vhost, "v");
  EXPECT_TRUE((*nodes)[2].uri.tls);
  EXPECT_EQ((*nodes)[2].uri.port, 5671);
  const char* addresses[] = {"a:5672", "b:5673", "c:5671", "[::1]:5674"};
  for (std::size_t i = 0; i < nodes->size(); ++i) {
    EXPECT_EQ(node_address((*nodes)[i].uri), addresses[i]);
  }
}

// One URI is read exactly as on its own, its errors included.
TEST(UriList, OneUriIsReadAsOnItsOwn) {
  for (const char* text : {"amqp://u:secret@host:5672/", "amqp://u:secret@host/a/b", "", " x"}) {
    const auto list = parse_amqp_uri_list(text);
    const auto one = parse_amqp_uri(text);
    ASSERT_EQ(bool(list), bool(one)) << text;
    if (one) {
      ASSERT_EQ(list->size(), 1U);
      EXPECT_EQ(list->front().uri, *one);
      EXPECT_EQ(list->front().text, text);
    } else {
      EXPECT_EQ(list.error().message(), one.error().message());
    }
  }
}

TEST(UriList, ABadElementIsNamedByItsPositionWithoutAPassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"amqp://a,,amqp://b", "RabbitMQ URL list: URI 2 of 3 is empty"},
      {"amqp://a, ", "RabbitMQ URL list: URI 2 of 2 is empty"},
      {",amqp://a", "RabbitMQ URL list: URI 1 of 2 is empty"},
      {"amqp://a,http://u:secret@b,amqp://c",
       "RabbitMQ URL list: URI 2 of 3: invalid AMQP URL 'http://u:****@b': the scheme must be "
       "amqp or amqps"},
      {"amqp://a,amqp://u:secret@b:99999",
       "RabbitMQ URL list: URI 2 of 2: invalid AMQP URL 'amqp://u:****@b:99999': bad port"},
      // A bare comma in a password cuts the URI in two: neither half shows a piece of it.
      {"amqp://u:sec,ret@b",
       "RabbitMQ URL list: URI 1 of 2 is not an AMQP URL: 'amqp://u:****' (a comma in a user name "
       "or password is written %2C)"},
  };
  for (const auto& [text, error] : cases) {
    const auto nodes = parse_amqp_uri_list(text);
    ASSERT_FALSE(nodes) << text;
    EXPECT_EQ(nodes.error().message(), error) << text;
  }
}

TEST(UriList, MaskingHidesEveryPasswordAndKeepsTheRestAsWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"amqp://u:secret@h:5672/", "amqp://u:****@h:5672/"},  // one URI: as mask_password
      {"amqp://a:1@x,amqps://b:2@y:5671/v", "amqp://a:****@x,amqps://b:****@y:5671/v"},
      {"amqp://x:5672, amqp://u:p@y", "amqp://x:5672, amqp://u:****@y"},
      {"amqp://[::1]:5672,amqp://h:5673", "amqp://[::1]:5672,amqp://h:5673"},
      // The halves of a password written with a bare comma.
      {"amqp://u:sec,ret@h", "amqp://u:****,****@h"},
      {"amqp://u:sec,ret@h,amqp://v:w@k", "amqp://u:****,****@h,amqp://v:****@k"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(mask_password_list(in), out) << in;
}

}  // namespace
}  // namespace tessaline_common::amqp
