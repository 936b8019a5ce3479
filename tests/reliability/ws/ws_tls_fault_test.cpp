// The WebSocket feed over wss against servers whose certificate must be refused: a name that is
// not the host's, an expired certificate, an authority nobody trusts. The connection is refused
// and logged with the reason, the program keeps running with its table intact, and once the
// server presents a good certificate alerts flow.
#include "bad_certificates.hpp"
#include "fault_proxy.hpp"
#include "orvane_terminal.hpp"
#include "polling.hpp"
#include "reliability_record.hpp"
#include "test_ca.hpp"
#include "ws_peer_run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::BadCertificate;
using test::seconds_since;
using test::TestCa;

const std::string CONFIG =
    "[agent]\n[display]\ndisplay_lines = 5\nmax_alerts = 100000\naudio_alerts = false\n";

// A peer serving wss with "<files>.pem" and "<files>.key".
test::PacedPeer::Options served_with(const std::string& files) {
  test::PacedPeer::Options options;
  options.cert = files + ".pem";
  options.key = files + ".key";
  return options;
}

class TlsRefused : public testing::TestWithParam<BadCertificate> {};

TEST_P(TlsRefused, TheConnectionIsRefusedWithTheReasonAndAGoodServerIsUsedLater) {
  const BadCertificate& bad = GetParam();
  const TestCa trusted;
  const TestCa untrusted;
  trusted.issue("good", "DNS:localhost");
  const std::string bad_files = bad.issue(trusted, untrusted);

  const test::TempDir dir;
  const test::TempDir good_dir;
  test::PacedPeer bad_peer(dir, served_with(bad_files));
  test::PacedPeer good_peer(good_dir, served_with(trusted.path("good")));
  test::FaultProxy proxy(bad_peer.port());
  test::OrvaneTerminal orvane("--websocket-url " + bad_peer.url(proxy.port(), bad.host), CONFIG,
                              "SSL_CERT_FILE=" + trusted.ca_file());

  ASSERT_TRUE(orvane.wait_for_log({"ERROR", test::WSS_REFUSED + bad.reason}, 15s))
      << orvane.log_text();
  EXPECT_FALSE(bad_peer.recorded("connected 1")) << "the upgrade went ahead";
  const std::string screen = orvane.screen();
  EXPECT_EQ(test::screen_problems(screen), std::vector<std::string>{}) << screen;
  EXPECT_EQ(orvane.alert_count(), 0U) << screen;

  proxy.set_upstream(good_peer.port());  // the server's certificate is put right
  const auto fixed = Clock::now();
  ASSERT_TRUE(orvane.wait_for_count(1, 20s).value_or(0) >= 1) << orvane.screen();
  const double recovery = seconds_since(fixed);
  EXPECT_TRUE(good_peer.recorded("sni localhost"));
  EXPECT_EQ(test::screen_problems(orvane.screen()), std::vector<std::string>{}) << orvane.screen();

  const auto status = orvane.quit(10s);
  EXPECT_EQ(status, 0) << orvane.screen();
  test::record_reliability({"WebSocket", bad.fault,
                            "refused the server, logged why, retried every 5 s", recovery, 0,
                            test::crashes(status)});
}

INSTANTIATE_TEST_SUITE_P(Certificates, TlsRefused, testing::ValuesIn(test::bad_certificates()),
                         test::bad_certificate_name);

}  // namespace
}  // namespace orvane
