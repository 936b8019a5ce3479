/*
 * Runs the two programs of a QUIC test: the simulator as a background process and orvane in a
 * terminal session. The server's constructor blocks until the simulator prints its listening line,
 * which yields the port a test puts in the URL for the terminal. From then on nothing is shared in
 * memory with either program: results are read from log text and from the captured screen, by
 * polling until a timeout. Quitting comes before the check for a clean end, since that check reads
 * lines the shell prints after orvane exits.
 */
#include "quic_fixture.hpp"

#include "polling.hpp"
#include "private_log.hpp"
#include "process.hpp"
#include "test_ca.hpp"

#include <fmt/format.h>

#include <cctype>
#include <stdexcept>

namespace orvane::test {

namespace {

using namespace std::chrono_literals;

std::vector<std::string> server_argv(const TestCa& ca, const std::vector<std::string>& options,
                                     std::uint16_t port) {
  std::vector<std::string> argv = {binary_path("orvane-sim"),
                                   "--quic",
                                   "--host",
                                   "127.0.0.1",
                                   "--port",
                                   std::to_string(port),
                                   "--cert",
                                   ca.path("local.pem"),
                                   "--key",
                                   ca.path("local.key")};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}

// Writes the configuration and gives the shell command that runs orvane with it.
std::string orvane_command(const TempDir& dir, const TestCa& ca, const std::string& url,
                           const std::string& display, const std::string& options) {
  // `display` lands directly under the [display] header, so its lines become keys of that table.
  dir.write("orvane.toml", "[agent]\n[display]\naudio_alerts = false\n" + display);
  // Without colour the log lines can be read as they are.
  return fmt::format(
      "cd {} && before=$(stty -g) && NO_COLOR=1 SSL_CERT_FILE={} {} {} --protocol quic "
      "--quic-url {} {}; status=$?; [ \"$before\" = \"$(stty -g)\" ] && echo TERMINAL-RESTORED; "
      "echo EXIT=$status; sleep 600",
      dir.path(), ca.ca_file(), with_private_log(dir), binary_path("orvane"), url, options);
}

}  // namespace

QuicServer::QuicServer(const TestCa& ca, const std::vector<std::string>& options,
                       std::uint16_t port, std::chrono::milliseconds startup)
    : process_(std::make_unique<BackgroundProcess>(server_argv(ca, options, port))) {
  const std::string line = process_->first_line(startup);
  const auto colon = line.rfind(':');
  if (!line.starts_with("listening ") || colon == std::string::npos) {
    throw std::runtime_error("orvane-sim did not start: " + line + process_->log());
  }
  port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
}

bool QuicServer::wait_log(std::string_view text, std::chrono::milliseconds timeout) const {
  return eventually([&] { return log().find(text) != std::string::npos; }, timeout, 50ms);
}

QuicTerminal::QuicTerminal(const TestCa& ca, const std::string& url, const std::string& display,
                           const std::string& options)
    : terminal_(orvane_command(dir_, ca, url, display, options), 120, 40) {}

OrvaneLog QuicTerminal::log() const {
  return OrvaneLog::whole(private_log_path(dir_));
}

std::optional<std::uint64_t> QuicTerminal::alerts() const {
  const std::string text = screen();
  const auto at = text.find(" alerts (");
  if (at == std::string::npos) return std::nullopt;
  // Walks back over the digits before the match: in "12 alerts (standard)" `at` is 2, `begin` ends
  // at 0 and the result is 12.
  auto begin = at;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1]))) --begin;
  // With no digit there, std::stoull would throw on an empty string.
  if (begin == at) return std::nullopt;
  return std::stoull(text.substr(begin, at - begin));
}

bool QuicTerminal::wait_alerts(std::uint64_t count, std::chrono::milliseconds timeout) const {
  // A status line not yet drawn counts as 0, so a `count` of 0 is met immediately.
  return eventually([&] { return alerts().value_or(0) >= count; }, timeout, 50ms);
}

bool QuicTerminal::frame_intact() const {
  const std::string text = screen();
  return text.find("┌─ ALERTS") != std::string::npos && text.find("└") != std::string::npos;
}

std::optional<double> QuicTerminal::quit(std::chrono::milliseconds timeout) {
  const auto pressed = std::chrono::steady_clock::now();
  terminal_.send_keys({"q"});
  // EXIT= is echoed after the terminal check, so TERMINAL-RESTORED, if due, has already been
  // printed.
  if (!terminal_.wait_for("EXIT=", timeout)) return std::nullopt;
  return seconds_since(pressed);
}

bool QuicTerminal::ended_cleanly() const {
  const std::string text = screen();
  return text.find("EXIT=0") != std::string::npos &&
         text.find("Orvane stopped") != std::string::npos &&
         text.find("TERMINAL-RESTORED") != std::string::npos;
}

}  // namespace orvane::test
