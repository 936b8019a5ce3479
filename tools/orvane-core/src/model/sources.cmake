# The alert data model: records, RFC 3339 date-times, number texts, JSON decoding.
list(APPEND ORVANE_CORE_SOURCES
  src/model/rfc3339.cpp
  src/model/number_text.cpp
  src/model/alert_row.cpp
  src/model/json_reader.cpp
  src/model/decode_alert_row.cpp
  src/model/decode_news_context.cpp
  src/model/decode_alert_details.cpp
  src/model/decode_evaluated_alert.cpp
  src/model/decode_envelope.cpp
  src/model/decode.cpp
)
