# The alert data model: records, RFC 3339 date-times, number texts, JSON decoding.
# The decoders proper are listed apart: kernels.cmake compiles them again per processor kernel.
set(ORVANE_DECODER_SOURCES
  src/model/json_reader.cpp
  src/model/decode_alert_row.cpp
  src/model/decode_news_context.cpp
  src/model/decode_alert_details.cpp
  src/model/decode_evaluated_alert.cpp
  src/model/decode_envelope.cpp
  src/model/decode_kernel.cpp
)
# What the decoders call outside themselves; each kernel takes its own copy.
set(ORVANE_DECODER_SUPPORT_SOURCES
  src/util/error.cpp
  src/model/alert_types.cpp
  src/model/rfc3339.cpp
  src/model/local_time.cpp
)
list(APPEND ORVANE_CORE_SOURCES
  src/model/rfc3339.cpp
  src/model/local_time.cpp
  src/model/number_text.cpp
  src/model/alert_row.cpp
  ${ORVANE_DECODER_SOURCES}
  src/model/decode.cpp
)
