#include "RequestJoiner.h"

#include <algorithm>

namespace vesk_decode {
namespace {

using State = CapturedRequest::State;

std::string Bytes(size_t size) {
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

}  // namespace

void RequestJoiner::GiveUp(std::map<Key, Waiting>::iterator it, std::vector<CapturedRequest>* done) {
    Waiting& waiting = it->second;
    CapturedRequest& request = waiting.request;
    if (request.state == State::kWhole) {
        request.state = State::kIncomplete;
        request.why = "only " + std::to_string(waiting.parts_read) + " of its " +
                      std::to_string(request.request.log.parts) + " parts are in the capture";
    }
    done->push_back(std::move(request));
    waiting_.erase(it);
}

void RequestJoiner::Add(const RequestLine& line, size_t number, std::vector<CapturedRequest>* done) {
    CapturedRequest one;
    one.line = one.first_line = number;
    one.lines = 1;
    one.request = line;
    const RequestLine::Logged& log = line.log;
    if (!line.logged || log.parts == 0) {
        if (line.logged && log.cut) {
            one.state = State::kCut;
            one.why = "the daemon logged its first " + Bytes(log.kept) + " only";
        } else if (line.logged && log.cut_short) {
            one.state = State::kCutShort;
            one.why = "the log cut its line short after " + Bytes(line.bytes.size());
        }
        done->push_back(std::move(one));
        return;
    }

    const Key key(log.process, log.number);
    auto it = waiting_.find(key);
    if (it != waiting_.end()) {
        const RequestLine& first = it->second.request.request;
        const bool follows = log.part == it->second.next_part && log.parts == first.log.parts &&
                             log.size == first.log.size && line.a == first.a && line.b == first.b;
        if (!follows) {
            GiveUp(it, done);
            it = waiting_.end();
        }
    }
    if (it == waiting_.end()) {
        if (waiting_.size() >= kMaxWaiting) {
            GiveUp(std::min_element(waiting_.begin(), waiting_.end(),
                                    [](const auto& x, const auto& y) {
                                        return x.second.request.first_line <
                                               y.second.request.first_line;
                                    }),
                   done);
        }
        Waiting waiting;
        waiting.request = one;
        waiting.request.request.bytes.clear();
        waiting.request.lines = 0;
        if (log.size > kMaxJoinedSize) {
            waiting.request.state = State::kIncomplete;
            waiting.request.why = "larger than the " + Bytes(kMaxJoinedSize) + " that are joined";
        } else if (log.part != 1) {
            waiting.request.state = State::kIncomplete;
            waiting.request.why =
                    "the capture lacks its parts before part " + std::to_string(log.part);
        }
        waiting.next_part = log.part;
        it = waiting_.emplace(key, std::move(waiting)).first;
    }

    Waiting& waiting = it->second;
    CapturedRequest& request = waiting.request;
    request.line = number;
    ++request.lines;
    ++waiting.parts_read;
    waiting.next_part = log.part + 1;
    std::vector<uint8_t>& bytes = request.request.bytes;
    if (request.state == State::kWhole) {
        if (bytes.size() + line.bytes.size() > log.size) {
            request.state = State::kIncomplete;
            request.why = "its parts hold more than its " + Bytes(log.size);
        } else {
            bytes.insert(bytes.end(), line.bytes.begin(), line.bytes.end());
        }
        if (log.cut_short && request.state == State::kWhole) {
            request.state = State::kCutShort;
            request.why = "the log cut part " + std::to_string(log.part) + " short";
        }
    }
    if (log.part < log.parts) return;

    if (request.state == State::kWhole && bytes.size() != log.size) {
        request.state = State::kIncomplete;
        request.why = "its parts hold " + Bytes(bytes.size()) + " of its " + Bytes(log.size);
    }
    done->push_back(std::move(request));
    waiting_.erase(it);
}

void RequestJoiner::Finish(std::vector<CapturedRequest>* done) {
    // In the order their first parts came.
    std::vector<std::map<Key, Waiting>::iterator> left;
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) left.push_back(it);
    std::sort(left.begin(), left.end(), [](const auto& x, const auto& y) {
        return x->second.request.first_line < y->second.request.first_line;
    });
    for (const auto& it : left) GiveUp(it, done);
}

}  // namespace vesk_decode
