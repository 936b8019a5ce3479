// The API key never reaches the screen (banner included) or the log, on the WebSocket feed and on
// the QUIC feed, whether the server accepts it or refuses it, and whichever way it was given.
#include "background_process.hpp"
#include "orvane_terminal.hpp"
#include "polling.hpp"
#include "process.hpp"
#include "reliability_record.hpp"
#include "sim_server.hpp"
#include "terminal_expectations.hpp"
#include "test_ca.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::expect_no_trace;
using test::OrvaneTerminal;

// Each test runs orvane in a terminal against a simulated server, using a key made by
// `distinctive`, and first waits for proof that the server took or refused that key: alerts on the
// screen, or an error line in the log. Only then does a search for the key mean anything.
// `expect_no_trace` runs before and after `quit`, so what the shutdown draws or logs is searched
// too, and the crash count from `quit` goes into the reliability row. CONFIG ends with the
// `[connection]` header, so a line appended to it belongs to that table.
const std::string CONFIG =
    "[agent]\n[display]\ndisplay_lines = 3\naudio_alerts = false\n[connection]\n";

// A key nobody else would write, so that finding it anywhere is a leak.
std::string distinctive(const char* stem) {
  // In process 4242 the stem `ws-key` gives `ws-key-Zq4242x7`. The result has no spaces or quotes,
  // so it can stand unquoted as a shell word and inside the quoted value in the config file.
  return std::string(stem) + "-Zq" + std::to_string(::getpid()) + "x7";
}

// Quits; the crashes for the reliability row.
int quit(OrvaneTerminal& orvane) {
  // A bad exit status is a non-fatal failure, so the caller still makes its second search and
  // records the row.
  const auto status = orvane.quit(10s);
  EXPECT_EQ(status, 0) << orvane.screen();
  return test::crashes(status);
}

// How the key is handed to orvane.
struct KeySource {
  // Also the last part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores.
  const char* name;
  const char* given_by;                                // the reliability row's wording
  // The test calls all three functions for every source; a way that is not being tested returns an
  // empty string.
  std::string (*options)(const std::string& key);      // shell words
  std::string (*environment)(const std::string& key);  // NAME=value words
  std::string (*config)(const std::string& key);       // lines of [connection]
};

// Exactly one function in each row passes the key on, so alerts arriving prove that this one way
// works by itself.
const KeySource KEY_SOURCES[] = {
    {"Option", "the --api-key option", [](const std::string& key) { return "--api-key " + key; },
     [](const std::string&) { return std::string(); },
     [](const std::string&) { return std::string(); }},
    {"Environment", "the API_KEY variable", [](const std::string&) { return std::string(); },
     [](const std::string& key) { return "API_KEY=" + key; },
     [](const std::string&) { return std::string(); }},
    {"ConfigFile", "the config file", [](const std::string&) { return std::string(); },
     [](const std::string&) { return std::string(); },
     [](const std::string& key) { return "api_key = \"" + key + "\"\n"; }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `KeySource`; without it a failure would print the struct's raw bytes.
void PrintTo(const KeySource& source, std::ostream* out) {
  *out << source.name;
}

class WebSocketKey : public testing::TestWithParam<KeySource> {};

TEST_P(WebSocketKey, IsSentButNeverShownOrLogged) {
  const KeySource& source = GetParam();
  const std::string key = distinctive("ws-key");
  // The count of 3 must agree with the "3 alerts (standard)" awaited below.
  test::SimServer sim({"--api-key", key, "--mode", "paced", "--count", "3", "--rate", "50"});
  OrvaneTerminal orvane("--websocket-url " + sim.url() + " " + source.options(key),
                        CONFIG + source.config(key), source.environment(key));
  // orvane-sim refuses an upgrade without the right key: alerts show that it was sent.
  ASSERT_TRUE(orvane.wait_for("3 alerts (standard)", 20s)) << orvane.screen();
  // The banner has to say that a key is in use, whichever way it came, without showing it.
  EXPECT_NE(orvane.screen().find("Connection: WebSocket (" + sim.url() + " (with auth))"),
            std::string::npos)
      << orvane.screen();
  expect_no_trace(orvane, key);
  const int crashes = quit(orvane);
  expect_no_trace(orvane, key);
  test::record_reliability({"WebSocket", std::string("API key given by ") + source.given_by,
                            "key sent in the upgrade, never shown or logged", std::nullopt, 0,
                            crashes});
}

INSTANTIATE_TEST_SUITE_P(Secrets, WebSocketKey, testing::ValuesIn(KEY_SOURCES),
                         [](const testing::TestParamInfo<KeySource>& param) {
                           return std::string(param.param.name);
                         });

// A plain TEST belongs to the suite `WebSocketKey`, the parameterized one to
// `Secrets/WebSocketKey`, so their different fixtures do not clash.
TEST(WebSocketKey, ARefusedKeyIsNeverShownOrLogged) {
  const std::string key = distinctive("ws-wrong-key");
  test::SimServer sim({"--api-key", "the-right-one"});
  OrvaneTerminal orvane("--websocket-url " + sim.url() + " --api-key " + key, CONFIG);
  // Searching before the refusal is logged could miss a key quoted in the error itself.
  ASSERT_TRUE(orvane.wait_for_log({"ERROR", "WebSocket error: HTTP error: 401 Unauthorized"}, 15s))
      << orvane.log_text();
  expect_no_trace(orvane, key);
  const int crashes = quit(orvane);
  expect_no_trace(orvane, key);
  test::record_reliability({"WebSocket", "API key refused by the server (HTTP 401)",
                            "logged the refusal without the key, retried", std::nullopt, 0,
                            crashes});
}

// orvane-sim serving QUIC with a certificate of a CA trusted through SSL_CERT_FILE.
struct QuicSim {
  // `command` runs while `sim` is being initialized, so it may use `ca`, which is declared
  // earlier, but not `port`, which is declared later.
  explicit QuicSim(const std::string& key) : sim(command(key)) {
    const std::string listening = sim.first_line();
    if (!listening.starts_with("listening 127.0.0.1:")) throw std::runtime_error(sim.log());
    port = listening.substr(listening.rfind(':') + 1);
  }
  std::vector<std::string> command(const std::string& key) const {
    // The name `localhost` must be in the certificate because `options` connects to it by that
    // name.
    ca.issue("local", "DNS:localhost,IP:127.0.0.1");
    return {test::binary_path("orvane-sim"),
            "--quic",
            "--port",
            "0",
            "--cert",
            ca.path("local.pem"),
            "--key",
            ca.path("local.key"),
            "--rate",
            "50",
            "--count",
            "3",
            "--api-key",
            key};
  }
  std::string options(const std::string& key) const {
    return "--protocol quic --quic-url quic://localhost:" + port + " --api-key " + key;
  }
  std::string environment() const { return "SSL_CERT_FILE=" + ca.ca_file(); }

  test::TestCa ca;  // made before the server that uses its certificate
  test::BackgroundProcess sim;
  std::string port;
};

TEST(QuicKey, IsSentButNeverShownOrLogged) {
  const std::string key = distinctive("quic-key");
  QuicSim sim(key);
  OrvaneTerminal orvane(sim.options(key), CONFIG, sim.environment());
  ASSERT_TRUE(orvane.wait_for("3 alerts (standard)", 20s)) << orvane.screen() << sim.sim.log();
  EXPECT_NE(orvane.screen().find("(with auth)"), std::string::npos) << orvane.screen();
  expect_no_trace(orvane, key);
  const int crashes = quit(orvane);
  expect_no_trace(orvane, key);
  test::record_reliability({"QUIC", "API key given by option",
                            "key sent in the authentication line, never shown or logged",
                            std::nullopt, 0, crashes});
}

TEST(QuicKey, ARefusedKeyIsNeverShownOrLogged) {
  const std::string key = distinctive("quic-wrong-key");
  QuicSim sim("the-right-one");
  OrvaneTerminal orvane(sim.options(key), CONFIG, sim.environment());
  // Only the start of the error is matched, so the reason after "failed: " may vary.
  ASSERT_TRUE(test::eventually(
      [&] {
        return orvane.log_text().find("ERROR QUIC alert error: QUIC auth failed: ") !=
               std::string::npos;
      },
      15s, 50ms))
      << orvane.log_text();
  expect_no_trace(orvane, key);
  const int crashes = quit(orvane);
  expect_no_trace(orvane, key);
  test::record_reliability({"QUIC", "API key refused by the server",
                            "logged the refusal without the key, retried", std::nullopt, 0,
                            crashes});
}

}  // namespace
}  // namespace orvane
