# Desktop notifications: the sequence a terminal shows, their text and their pace.
list(APPEND ORVANE_TUI_SOURCES
  src/notify/desktop_notifier.cpp
  src/notify/notification_kind.cpp
  src/notify/notification_pacer.cpp
  src/notify/notification_text.cpp
)
