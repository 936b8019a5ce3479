/*
 * Copies a JSON text into a padded buffer, then recurses through it in document order, counting
 * values and converting each scalar. Parser, buffer and string sink live in one OnDemandWalk that
 * is reused from call to call, so a text that fits needs no new buffer. Callers reach the three
 * functions through a table returned by an extern "C" function named after its kernel.
 */
#include "ondemand_walk.hpp"

#include <simdjson.h>

#include <cstring>
#include <memory>
#include <string>

// Two levels, so that the argument is expanded before ## pastes it: a kernel macro defined as
// haswell gives orvane_walk_kernel_haswell, not the macro's own name.
#define ORVANE_WALK_ENTRY_NAME(kernel) orvane_walk_kernel_##kernel
#define ORVANE_WALK_ENTRY(kernel) ORVANE_WALK_ENTRY_NAME(kernel)

namespace orvane::bench {

namespace od = simdjson::ondemand;

struct OnDemandWalk {
  od::parser parser;
  std::unique_ptr<char[]> buffer;  // the text with simdjson's padding, copied in as a decoder does
  std::size_t capacity = 0;
  std::string sink;  // each string is copied out once, as a decoder copies it into its record
};

namespace {

// Consumes the value and what it holds; false on malformed input.
bool consume(od::value value, std::string& sink, std::size_t& count) {
  // Containers count as well as scalars, keys do not: {"a":[1,2]} gives 4.
  ++count;
  od::json_type type{};
  if (value.type().get(type)) return false;
  switch (type) {
    case od::json_type::object: {
      od::object object;
      if (value.get_object().get(object)) return false;
      for (auto item : object) {
        od::field field;
        if (std::move(item).get(field)) return false;
        if (!consume(field.value(), sink, count)) return false;
      }
      return true;
    }
    case od::json_type::array: {
      od::array array;
      if (value.get_array().get(array)) return false;
      for (auto item : array) {
        od::value element;
        // NOLINTNEXTLINE(performance-move-const-arg): simdjson's get() is rvalue-qualified
        if (std::move(item).get(element)) return false;
        if (!consume(element, sink, count)) return false;
      }
      return true;
    }
    case od::json_type::string: {
      std::string_view text;
      if (value.get_string().get(text)) return false;
      // assign() reuses the sink's storage once it has grown enough.
      sink.assign(text);
      return true;
    }
    case od::json_type::number: {
      double number = 0;
      return !value.get_double().get(number);
    }
    case od::json_type::boolean: {
      bool flag = false;
      return !value.get_bool().get(flag);
    }
    case od::json_type::null: {
      bool null = false;
      // type() goes by the first character only, so the literal itself is checked here.
      return !value.is_null().get(null) && null;
    }
  }
  return false;
}

OnDemandWalk* create() {
  return new OnDemandWalk();
}

void destroy(OnDemandWalk* walk) {
  delete walk;
}

std::size_t walk(OnDemandWalk& state, std::string_view text) {
  if (!state.buffer || text.size() > state.capacity) {
    state.capacity = text.size();
    state.buffer = std::make_unique_for_overwrite<char[]>(text.size() + simdjson::SIMDJSON_PADDING);
  }
  std::memcpy(state.buffer.get(), text.data(), text.size());
  // A reused buffer may still hold the tail of a longer earlier text here.
  std::memset(state.buffer.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
  od::document doc;
  const simdjson::padded_string_view padded(state.buffer.get(), text.size(),
                                            state.capacity + simdjson::SIMDJSON_PADDING);
  if (state.parser.iterate(padded).get(doc)) return 0;
  od::value root;
  if (doc.get_value().get(root)) return 0;
  std::size_t count = 0;
  // A failure part way drops the partial count; success gives at least 1, for the root.
  return consume(root, state.sink, count) ? count : 0;
}

}  // namespace
}  // namespace orvane::bench

extern "C" const orvane::bench::OnDemandWalkKernel* ORVANE_WALK_ENTRY(ORVANE_WALK_KERNEL)() {
  static constexpr orvane::bench::OnDemandWalkKernel kernel{
      orvane::bench::create, orvane::bench::destroy, orvane::bench::walk};
  return &kernel;
}
