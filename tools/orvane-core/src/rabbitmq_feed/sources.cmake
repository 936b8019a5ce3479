# The RabbitMQ feed, on the organisation's messaging library.
list(APPEND ORVANE_CORE_SOURCES src/rabbitmq_feed/consumer.cpp)
list(APPEND ORVANE_CORE_PUBLIC_LIBS tessaline_common)
