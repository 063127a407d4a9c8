#pragma once
// The cases every instance channel backend must judge alike: a request runs only while its client waits.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/instance_request_line.h"

namespace veltrox {

// A handler that holds the only running slot until the test lets it go, and a record of what ran.
struct HeldHandler {
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
    std::vector<std::string> ran;

    Result<std::string> operator()(const std::string& request) {
        std::unique_lock held(lock);
        ran.push_back(request);
        if (request == "hold") {
            holding = true;
            changed.notify_all();
            changed.wait(held, [&] { return released; });
        }
        return "got " + request;
    }
    void wait_holding() {
        std::unique_lock held(lock);
        changed.wait(held, [&] { return holding; });
    }
    void release() {
        std::lock_guard held(lock);
        released = true;
        changed.notify_all();
    }
    // What ran: "hold", then `between`, then "after".
    std::vector<std::string> expected(const std::vector<std::string>& between) {
        std::vector<std::string> all{"hold"};
        all.insert(all.end(), between.begin(), between.end());
        all.push_back("after");
        return all;
    }
};

// A request sent while the only handler is busy, by a client that stays or leaves before its turn.
struct WaitingRequest {
    const char* name;
    std::function<std::string()> line;
    bool client_leaves;
    std::vector<std::string> ran;  // after "hold" and before "after"
    const char* answer;           // to a client that stays
};

inline void PrintTo(const WaitingRequest& c, std::ostream* out) { *out << c.name; }

inline std::string due_in(std::chrono::milliseconds left, const char* request) {
    return instance_request_line(request, InstanceClock::now() + left);
}

inline std::vector<WaitingRequest> waiting_request_cases() {
    using namespace std::chrono_literals;
    return {
        {"ClientGaveUp", [] { return due_in(30s, "capture"); }, true, {}, ""},
        {"ClientWithoutDeadlineGaveUp", [] { return std::string("capture"); }, true, {}, ""},
        {"DeadlinePassed", [] { return due_in(-1s, "capture"); }, false, {},
         "error\nrequest arrived after its client stopped waiting"},
        {"DueTooSoonToAnswer", [] { return due_in(100ms, "capture"); }, false, {},
         "error\nrequest arrived after its client stopped waiting"},
        {"ClientWaits", [] { return due_in(30s, "capture"); }, false, {"capture"}, "ok\ngot capture"},
        {"ClientWithoutDeadlineWaits", [] { return std::string("capture"); }, false, {"capture"}, "ok\ngot capture"},
    };
}

inline std::string waiting_request_name(const ::testing::TestParamInfo<WaitingRequest>& info) {
    return info.param.name;
}

}  // namespace veltrox
