/*
 * Chooses the JSON decoding kernel that suits this processor and forwards every decode call to it.
 * Each decoder owns a state that ties one kernel to a parser made by that kernel, and the parser
 * is handed back to the kernel on each call. Decoders made by default share a choice made once per
 * process, while a decoder can also be made for a kernel by name.
 */
#include "model/decode.hpp"

#include "model/decode_kernel.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include <array>

namespace orvane {
namespace {

// Every kernel of this build, best first. The others are compiled only where the build asks for
// them (not in the fuzzing build, for one).
std::vector<const DecodeKernel*> built_kernels() {
  // The order is a ranking: best_kernel takes the first entry that fits, and kernels_here reports
  // names in the same order.
  std::vector<const DecodeKernel*> kernels;
#ifdef ORVANE_DECODE_KERNELS
  kernels.push_back(orvane_decode_kernel_icelake());
  kernels.push_back(orvane_decode_kernel_haswell());
#endif
  kernels.push_back(orvane_decode_kernel_builtin());
  return kernels;
}

// Whether this processor runs the kernel: simdjson has looked at its features (and honours
// SIMDJSON_FORCE_IMPLEMENTATION when it chooses its own).
bool runs_here(const DecodeKernel& kernel) {
  // The builtin kernel is accepted without asking simdjson. For the others the lookup by name
  // gives null when simdjson has no such implementation, which counts as not runnable.
  if (kernel.name == orvane_decode_kernel_builtin()->name) return true;
  const simdjson::implementation* implementation =
      simdjson::get_available_implementations()[std::string(kernel.name)];
  return implementation != nullptr && implementation->supported_by_runtime_system();
}

// simdjson's own choice for stage 1, when we have that kernel; else the best one that runs here.
const DecodeKernel& best_kernel() {
  // A function-local static is initialised once, even when several threads arrive together, so
  // later decoders skip the search.
  static const DecodeKernel& chosen = []() -> const DecodeKernel& {
    const std::string_view active = simdjson::get_active_implementation()->name();
    const std::vector<const DecodeKernel*> kernels = built_kernels();
    for (const DecodeKernel* kernel : kernels) {
      if (kernel->name == active) return *kernel;
    }
    for (const DecodeKernel* kernel : kernels) {
      if (runs_here(*kernel)) return *kernel;
    }
    return *orvane_decode_kernel_builtin();
  }();
  return chosen;
}

}  // namespace

// The parser must go back to the kernel that created it, so the two are kept together. Copying is
// deleted because two states would destroy the same parser.
struct MessageDecoder::State {
  explicit State(const DecodeKernel& k) : kernel(k), parser(k.create()) {}
  ~State() { kernel.destroy(parser); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  const DecodeKernel& kernel;
  DecodeParser* parser;
};

MessageDecoder::MessageDecoder() : state_(std::make_unique<State>(best_kernel())) {}
MessageDecoder::MessageDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here rather than in the header because unique_ptr needs the complete State to delete
// it. A moved-from decoder has no state, so it may only be destroyed or assigned to.
MessageDecoder::~MessageDecoder() = default;
MessageDecoder::MessageDecoder(MessageDecoder&&) noexcept = default;
MessageDecoder& MessageDecoder::operator=(MessageDecoder&&) noexcept = default;

// An unknown name and a kernel this processor cannot run both give none.
std::optional<MessageDecoder> MessageDecoder::with_kernel(std::string_view name) {
  for (const DecodeKernel* kernel : built_kernels()) {
    if (kernel->name == name && runs_here(*kernel)) {
      return MessageDecoder(std::make_unique<State>(*kernel));
    }
  }
  return std::nullopt;
}

std::vector<std::string_view> MessageDecoder::kernels_here() {
  std::vector<std::string_view> names;
  for (const DecodeKernel* kernel : built_kernels()) {
    if (runs_here(*kernel)) names.push_back(kernel->name);
  }
  return names;
}

std::string_view MessageDecoder::kernel() const {
  return state_->kernel.name;
}

Result<ServerMessage> MessageDecoder::decode_server_message(std::string_view text) {
  ServerMessage message{std::in_place_type<PingMessage>};  // the content replaces it
  if (auto status = state_->kernel.server_message(*state_->parser, text, message); !status) {
    return status.error();
  }
  return message;
}

Result<void> MessageDecoder::decode_server_message(std::string_view text, FeedMessage& message) {
  return state_->kernel.feed_message(*state_->parser, text, message);
}

Result<EvaluatedAlert> MessageDecoder::decode_evaluated_alert(std::string_view body) {
  return state_->kernel.evaluated_alert(*state_->parser, body);
}

Result<void> MessageDecoder::decode_evaluated_alert(std::string_view body, EvaluatedAlert& alert) {
  return state_->kernel.evaluated_alert_over(*state_->parser, body, alert);
}

// Describes the default choice, which can differ from the kernel of a decoder made by with_kernel;
// kernel() tells that one.
std::string MessageDecoder::kernels() {
  return fmt::format("On-Demand: {} (chosen at run time from {}); stage 1: {}", best_kernel().name,
                     fmt::join(kernels_here(), ", "),
                     simdjson::get_active_implementation()->name());
}

}  // namespace orvane
