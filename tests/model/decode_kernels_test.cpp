// Every kernel the decoders are built for must decode exactly alike: the same record, or the same
// error text at the same byte. The inputs are the fuzzers' corpus (valid, broken and odd messages,
// and it grows with every fuzzing run) and the fixtures.
#include "model/decode.hpp"

#include "json_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orvane {
namespace {

std::vector<std::string> corpus(const char* target) {
  std::vector<std::string> texts;
  const std::filesystem::path dir =
      std::filesystem::path(ORVANE_SOURCE_DIR) / "fuzz/corpus" / target;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    texts.push_back(text.str());
  }
  return texts;
}

template <class T>
std::string outcome(const Result<T>& result) {
  return result ? std::string("decoded") : std::string(result.error().message());
}

class DecodeKernels : public ::testing::Test {
 protected:
  // The builtin kernel is the reference; every other one runs the same inputs.
  void SetUp() override {
    for (std::string_view name : MessageDecoder::kernels_here()) {
      if (name != reference_.kernel()) others_.push_back(*MessageDecoder::with_kernel(name));
    }
  }

  MessageDecoder reference_ = *MessageDecoder::with_kernel(MessageDecoder::kernels_here().back());
  std::vector<MessageDecoder> others_;
};

// Unless simdjson is told to use another kernel, the decoder takes the best one that runs here.
TEST_F(DecodeKernels, TheDecoderRunsTheBestKernelOfThisProcessor) {
  if (std::getenv("SIMDJSON_FORCE_IMPLEMENTATION") != nullptr) GTEST_SKIP() << "a kernel is forced";
  const std::vector<std::string_view> here = MessageDecoder::kernels_here();
  ASSERT_FALSE(here.empty());
  EXPECT_EQ(MessageDecoder().kernel(), here.front());
  EXPECT_FALSE(MessageDecoder::with_kernel("no such kernel"));
}

TEST_F(DecodeKernels, ServerMessagesDecodeAlike) {
  std::vector<std::string> inputs = corpus("server_message");
  inputs.push_back(test::read_fixture("alert_message.json"));
  for (const std::string& text : inputs) {
    SCOPED_TRACE(text);
    const auto expected = reference_.decode_server_message(text);
    for (MessageDecoder& decoder : others_) {
      SCOPED_TRACE(decoder.kernel());
      const auto result = decoder.decode_server_message(text);
      EXPECT_EQ(outcome(result), outcome(expected));
      if (result && expected) {
        EXPECT_EQ(*result, *expected);
      }
    }
  }
}

TEST_F(DecodeKernels, EvaluatedAlertsDecodeAlike) {
  std::vector<std::string> inputs = corpus("evaluated_alert");
  inputs.push_back(test::read_fixture("evaluated_alert.json"));
  for (const std::string& text : inputs) {
    SCOPED_TRACE(text);
    const auto expected = reference_.decode_evaluated_alert(text);
    for (MessageDecoder& decoder : others_) {
      SCOPED_TRACE(decoder.kernel());
      const auto result = decoder.decode_evaluated_alert(text);
      EXPECT_EQ(outcome(result), outcome(expected));
      if (result && expected) {
        EXPECT_EQ(*result, *expected);
      }
    }
  }
}

}  // namespace
}  // namespace orvane
