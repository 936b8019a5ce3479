#include "app.hpp"

#include "config/config.hpp"
#include "display/colourless.hpp"
#include "display/display.hpp"
#include "display/synchronized_sink.hpp"
#include "feed/alert_channel.hpp"
#include "feed/feed_notes.hpp"
#include "feed/shutdown_signal.hpp"
#include "journal/journal.hpp"
#include "journal/journal_line.hpp"
#include "logging.hpp"
#include "notify/desktop_notifier.hpp"
#include "notify/notification_kind.hpp"
#include "quic/quic_consumer.hpp"
#include "rabbitmq_feed/consumer.hpp"
#include "replay/replay_consumer.hpp"
#include "session/ctrl_c.hpp"
#include "session/feed_task.hpp"
#include "session/journal_restore.hpp"
#include "session/session.hpp"
#include "session/terminal_fit.hpp"
#include "startup.hpp"
#include "ws/ws_consumer.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace orvane {
namespace {

namespace asio = boost::asio;

// Spawns one feed's task on `executor`; the task owns the channel's only sender and a shutdown
// receiver.
template <class Consumer>
FeedTask spawn_feed(const asio::any_io_executor& executor, Consumer consumer, AlertSender events,
                    ShutdownReceiver shutdown) {
  return FeedTask::spawn(executor, [consumer = std::move(consumer), events = std::move(events),
                                    shutdown = std::move(shutdown)]() mutable {
    return run(std::move(consumer), std::move(events), std::move(shutdown));
  });
}

// The name a journal gives the feed's lines.
std::string_view journal_feed(FeedKind kind) {
  switch (kind) {
    case FeedKind::quic:
      return JOURNAL_FEED_QUIC;
    case FeedKind::rabbitmq:
      return JOURNAL_FEED_RABBITMQ;
    case FeedKind::websocket:
    case FeedKind::replay:
      break;
  }
  return JOURNAL_FEED_WEBSOCKET;
}

// Builds and spawns the one feed. The RabbitMQ feed can fail here (it connects first), and so can
// a replay whose journal cannot be read. The journal, when there is one, and the notes must
// outlive the feed task.
asio::awaitable<Result<FeedTask>> start_feed(const asio::any_io_executor& feed_executor,
                                             const ConnectionSettings& settings,
                                             const RabbitMQConfig& rabbitmq, AlertSender events,
                                             ShutdownReceiver shutdown, Journal* journal,
                                             FeedNotes& notes, std::optional<Since> since) {
  switch (choose_feed(settings)) {
    case FeedKind::websocket: {
      spdlog::info("Using WebSocket consumer");
      WsConsumer consumer(*settings.websocket_url);
      consumer.set_journal(journal);
      co_return spawn_feed(feed_executor, std::move(consumer), std::move(events),
                           std::move(shutdown));
    }
    case FeedKind::quic: {
      spdlog::info("Using QUIC consumer ({})", settings.quic_url);
      QuicConsumer consumer(settings.quic_url, settings.api_key);
      consumer.set_journal(journal);
      co_return spawn_feed(feed_executor, std::move(consumer), std::move(events),
                           std::move(shutdown));
    }
    case FeedKind::replay: {
      spdlog::info("Using replay of {}", *settings.replay);
      auto consumer = ReplayConsumer::open(*settings.replay, settings.speed, &notes);
      if (!consumer) co_return std::move(consumer).error().context("Failed to start the replay");
      co_return spawn_feed(feed_executor, std::move(*consumer), std::move(events),
                           std::move(shutdown));
    }
    case FeedKind::rabbitmq:
      break;
  }
  auto consumer = co_await AlertConsumer::create(rabbitmq.url, rabbitmq.alerts_exchange, "terminal",
                                                 rabbitmq.prefetch_count, rabbitmq.queue_type);
  if (!consumer) co_return std::move(consumer).error().context("Failed to create alert consumer");
  if (rabbitmq.history_stream) {
    const UtcTime now = Journal::system_now();
    consumer->set_history_stream(
        HistoryStream{*rabbitmq.history_stream, rabbitmq.history_max_age,
                      since ? std::optional(resolve_since(*since, now)) : std::nullopt, now});
    spdlog::info("Consumer created for stream: {}", *rabbitmq.history_stream);
  } else {
    spdlog::info("Consumer created for queue: {}", consumer->queue_name());
  }
  consumer->set_journal(journal);
  co_return spawn_feed(feed_executor, std::move(*consumer), std::move(events), std::move(shutdown));
}

// The notifier `mode` asks for, writing to `out`: none when it is off, when the terminal is not
// one known to show notifications, or when standard output is no terminal at all.
std::optional<notify::DesktopNotifier> make_notifier(NotifyMode mode, OutputSink& out) {
  std::optional<notify::DesktopNotifier> notifier;
  if (mode == NotifyMode::off) return notifier;
  const auto env = notify::TerminalEnvironment::from_process();
  const auto kind = notify::choose_kind(mode, env);
  if (!kind) {
    spdlog::info("Desktop notifications off: the terminal is not one known to show them");
  } else if (::isatty(STDOUT_FILENO) == 0) {
    spdlog::info("Desktop notifications off: standard output is not a terminal");
  } else {
    const bool through_tmux = notify::inside_tmux(env);
    spdlog::info("Desktop notifications: {}{}", notify::kind_name(*kind),
                 through_tmux ? " through tmux" : "");
    notifier.emplace(*kind, through_tmux, out);
  }
  return notifier;
}

// The table as the journal left it: today's file, or the files from --since on.
void restore_journal(AlertDisplay& display, const std::string& pattern,
                     const std::optional<Since>& since) {
  const UtcTime now = Journal::system_now();
  const UtcTime from = resolve_since(since.value_or(Since{SinceToday{}}), now);
  const auto paths = journal_files_to_restore(pattern, from, now);
  const RestoreSummary restored = restore_from_journal(display, paths, from);
  spdlog::info("Restored {} alerts and news from {} journal file(s), {} line(s) skipped",
               restored.alerts, restored.files, restored.skipped);
}

}  // namespace

asio::awaitable<Result<void>> run_program(Args args) {
  auto loaded = Config::load(args.config);
  if (!loaded) {
    co_return std::move(loaded).error().context(
        fmt::format("Failed to load config from {}", args.config));
  }
  Config config = std::move(*loaded);
  apply_overrides(config, args);
  setup_logging();
  const ConnectionSettings settings = resolve_connection(args, config);

  // Opened before the terminal is touched: a journal asked for and not possible ends the run.
  // A replay is not journalled again.
  FeedNotes notes;
  std::unique_ptr<Journal> journal;
  if (config.journal.path && choose_feed(settings) != FeedKind::replay) {
    auto opened = Journal::open(*config.journal.path, journal_feed(choose_feed(settings)),
                                Journal::system_now, &notes.journal_stopped);
    if (!opened) co_return std::move(opened).error();
    journal = std::move(*opened);
    spdlog::info("Journal: {}", journal->path());
  }

  fmt::print(stderr, "{}", banner_text(args.config, settings, config.rabbitmq.url));
  std::fflush(stderr);
  DisplayOutput output;
  display::ColourlessSink colourless_out(*output.out);
  display::ColourlessSink colourless_err(*output.err);
  if (!display::colours_wanted(config.display.color, std::getenv("NO_COLOR"))) {
    output.out = &colourless_out;
    output.err = &colourless_err;
  }
  std::optional<notify::DesktopNotifier> notifier =
      make_notifier(config.display.notify, *output.out);
  // The table's redraws go out as synchronized updates; output that is no terminal keeps the
  // table's own bytes.
  DisplayOutput table_output = output;
  display::SynchronizedSink synchronized_out(*output.out);
  if (::isatty(STDOUT_FILENO) == 1) table_output.out = &synchronized_out;
  AlertDisplay display(config.display, table_output);
  display.watch_feed(&notes);
  if (notifier) display.notify_with(&*notifier);
  fit_display_to_terminal(display, STDOUT_FILENO);
  display.print_header();
  // A history stream brings the day itself: the journal would show it twice.
  const bool stream_history =
      choose_feed(settings) == FeedKind::rabbitmq && config.rabbitmq.history_stream;
  if (journal && config.journal.restore && !stream_history) {
    restore_journal(display, *config.journal.path, args.since);
  }

  // The listener and the feed share the main task's strand: what the feed decodes waits while the
  // main loop draws, so a burst cannot pile up in the (unbounded) channel faster than it is shown.
  const auto executor = co_await asio::this_coro::executor;
  AlertChannel channel = AlertChannel::create();
  ShutdownSignal shutdown = ShutdownSignal::create(false);
  asio::co_spawn(executor, listen_for_ctrl_c(shutdown.sender), asio::detached);

  auto feed = co_await start_feed(executor, settings, config.rabbitmq, std::move(channel.sender),
                                  std::move(shutdown.receiver), journal.get(), notes, args.since);
  if (!feed) co_return feed.error();

  // Built as a named object: g++ 12 destroys a braced temporary inside a co_await twice.
  SymbolCopier copier(config.display.copy, config.display.copy_command, *output.out);
  SessionParts parts{display,
                     std::move(channel.receiver),
                     std::move(shutdown.sender),
                     std::move(*feed),
                     std::chrono::milliseconds(config.display.update_interval_ms),
                     &copier};
  Result<void> outcome = co_await run_session(std::move(parts));
  co_return outcome;
}

}  // namespace orvane
