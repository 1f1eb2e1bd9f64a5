// Puts a capture's request lines back together: a request a daemon split over several log lines
// is joined from its parts, which other lines (other tags, other requests' parts) may separate;
// one that the daemon or the log cut, or whose parts the capture lacks, is told apart from a
// whole one. No I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "RequestInput.h"

namespace vesk_decode {

// One request as the capture gives it.
struct CapturedRequest {
    enum class State {
        kWhole,       // bytes is the request
        kCut,         // the daemon logged only its first bytes
        kCutShort,    // the log cut a line of it short
        kIncomplete,  // parts of it are not in the capture
    };
    State state = State::kWhole;
    size_t line = 0;        // the line of its last part read
    size_t first_line = 0;  // the line of its first part read
    size_t lines = 0;       // how many lines carried it
    RequestLine request;    // the pair, the service, the log's fields; bytes: what the capture
                            // holds of it, joined
    std::string why;        // not whole: what is missing, in words
};

class RequestJoiner {
  public:
    // Parts of requests waiting for the rest at one time; more, and the longest waiting is given
    // up (reported incomplete), so that a capture of scattered parts holds memory in bounds.
    static constexpr size_t kMaxWaiting = 16;
    // The largest request joined: more than a binder transaction carries.
    static constexpr uint32_t kMaxJoinedSize = 1 << 20;

    // line, of type kRequest, read at line number; appends to done the requests it completes: the
    // request itself, when it is not a part or its last part; and before it, one that it shows
    // will not be completed (a part that does not follow that one's last).
    void Add(const RequestLine& line, size_t number, std::vector<CapturedRequest>* done);

    // At the end of the capture: the requests still waiting for parts, incomplete.
    void Finish(std::vector<CapturedRequest>* done);

  private:
    struct Waiting {
        CapturedRequest request;
        uint32_t parts_read = 0;
        uint32_t next_part = 1;
    };
    using Key = std::pair<std::string, uint64_t>;  // the process, the request's number

    void GiveUp(std::map<Key, Waiting>::iterator it, std::vector<CapturedRequest>* done);

    std::map<Key, Waiting> waiting_;
};

}  // namespace vesk_decode
