#pragma once

#include <boost/assert/source_location.hpp>
#include <boost/system/result.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace tessaline_common {

// The one error type of the messaging library. Eight kinds carry a text; three wrap the error of
// another facility (any exception type, kept whole so that callers can reach it as the source).
class CommonError {
 public:
  // In declaration order; the order is part of the type's contract.
  enum class Kind {
    ConfigError,
    RabbitMQError,
    WebSocketError,
    SerializationError,
    TomlError,
    IoError,
    AsyncError,
    HealthCheckError,
    ProcessingError,
    ChannelError,
    Other,
  };

  // An empty `Other`; only for containers (result<T>::error() of a value) that need a default.
  CommonError() : kind_(Kind::Other) {}

  static CommonError config(std::string text) { return {Kind::ConfigError, std::move(text)}; }
  static CommonError rabbitmq(std::string text) { return {Kind::RabbitMQError, std::move(text)}; }
  // A RabbitMQError carrying the AMQP reply code of the broker's close it came from.
  static CommonError rabbitmq(std::string text, std::uint16_t reply_code) {
    CommonError error(Kind::RabbitMQError, std::move(text));
    error.reply_code_ = reply_code;
    return error;
  }
  // A RabbitMQError whose text is `text`, keeping the reply code of the error it was made from.
  static CommonError rabbitmq(std::string text, const CommonError& cause) {
    return rabbitmq(std::move(text), cause.reply_code_);
  }
  static CommonError websocket(std::string text) { return {Kind::WebSocketError, std::move(text)}; }
  static CommonError async(std::string text) { return {Kind::AsyncError, std::move(text)}; }
  static CommonError health_check(std::string text) {
    return {Kind::HealthCheckError, std::move(text)};
  }
  static CommonError processing(std::string text) {
    return {Kind::ProcessingError, std::move(text)};
  }
  static CommonError channel(std::string text) { return {Kind::ChannelError, std::move(text)}; }
  static CommonError other(std::string text) { return {Kind::Other, std::move(text)}; }

  // The wrapping kinds, built from the wrapped error value itself.
  template <class E>
  static CommonError serialization(E error) {
    return wrap(Kind::SerializationError, std::move(error));
  }
  template <class E>
  static CommonError toml(E error) {
    return wrap(Kind::TomlError, std::move(error));
  }
  template <class E>
  static CommonError io(E error) {
    return wrap(Kind::IoError, std::move(error));
  }
  // An operating-system error, kept as the std::system_error it would be thrown as.
  static CommonError io(std::error_code code) { return io(std::system_error(code)); }

  Kind kind() const { return kind_; }
  // The payload's own display form: the text, or the wrapped error's message.
  std::string_view message() const { return text_; }
  // "RabbitMQ error: ..." and so on.
  std::string display() const;
  // The kind's name and the payload quoted, as in `RabbitMQError("...")`.
  std::string debug() const;
  // The wrapped error for the three wrapping kinds; null for the others.
  const std::exception* source() const { return source_.get(); }
  // The AMQP reply code the broker closed the channel or connection with; 0 when the failure was
  // no close of the broker's.
  std::uint16_t reply_code() const { return reply_code_; }

 private:
  CommonError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  template <class E>
  static CommonError wrap(Kind kind, E error) {
    static_assert(std::is_base_of_v<std::exception, E>, "a wrapped error is an exception type");
    auto held = std::make_shared<const E>(std::move(error));
    CommonError result(kind, held->what());
    result.source_ = std::move(held);
    return result;
  }

  Kind kind_;
  std::string text_;
  std::shared_ptr<const std::exception> source_;  // shared: the value stays cheap to copy
  std::uint16_t reply_code_ = 0;
};

std::string_view kind_name(CommonError::Kind kind);

// Lets `CommonResult<T>::value()` throw; library code checks the result instead.
[[noreturn]] void throw_exception_from_error(const CommonError& error,
                                             const boost::source_location& location);

template <class T>
using CommonResult = boost::system::result<T, CommonError>;

}  // namespace tessaline_common
