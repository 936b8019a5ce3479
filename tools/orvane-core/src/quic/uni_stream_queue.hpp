#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace orvane {

// The server's unidirectional streams as the read loop takes them: one at a time, in the order
// the server opened them (by stream id), whatever order their data arrives in. Data of a stream
// that is not yet at the head waits here; data of a stream already finished is thrown away.
class UniStreamQueue {
 public:
  // Server-opened unidirectional stream ids are 3, 7, 11, ...
  static constexpr std::int64_t FIRST_ID = 3;
  static constexpr std::int64_t ID_STEP = 4;

  struct Stream {
    std::string data;     // received, not yet taken by the read loop
    bool fin = false;     // the server finished the stream: no more data will come
    bool reset = false;   // the server reset it, or the connection can no longer deliver it
    bool closed = false;  // the library is done with it (and owes no more data)
  };

  // What pop() leaves behind.
  struct Taken {
    std::size_t unread = 0;  // bytes the stream still held
    bool closed = false;     // the library had closed it already
  };

  // Bytes of a stream arrived, with the end of the stream when `fin`. Returns how many of them
  // were thrown away because the stream was finished already (their credit can go back at once).
  std::size_t push(std::int64_t id, std::string_view bytes, bool fin);

  // The server reset a stream.
  void reset(std::int64_t id);

  // The library closed a stream. Returns true when the read loop has taken it already; otherwise
  // the stream is marked closed (and, without its end, as reset) for pop() to report.
  bool close(std::int64_t id);

  // The stream the read loop reads now, or nothing while the server has not sent on it.
  Stream* head();
  std::int64_t head_id() const { return next_id_; }

  // Ends the head stream and moves on to the next one.
  Taken pop();

  // Streams known beyond the head.
  std::size_t waiting() const;

 private:
  std::int64_t next_id_ = FIRST_ID;
  std::map<std::int64_t, Stream> streams_;
};

}  // namespace orvane
