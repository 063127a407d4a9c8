#pragma once
#include <charconv>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace veltrox {

// The request rules every instance channel backend shares, whatever carries the line.
using InstanceClock = std::chrono::steady_clock;

// How long a client waits for its answer, connect included.
inline constexpr std::chrono::milliseconds kInstanceAnswerWait{5000};
// How long a connection may take to deliver its whole request line.
inline constexpr std::chrono::milliseconds kInstanceRequestWait{2000};
// An answer needs this long to reach its client; a request due sooner would be answered to nobody.
inline constexpr std::chrono::milliseconds kInstanceAnswerRoom{250};

// Room for a test build's page scripts; ordinary requests are one word.
inline constexpr size_t kMaxInstanceRequest = 64 * 1024;

inline constexpr std::string_view kDeadlineMark = "@deadline=";

// A channel's refusals, answered as "error" like a handler's failure.
inline constexpr const char* kRequestTimeoutText = "request not received in time";
inline constexpr const char* kRequestTooLongText = "request too long";
inline constexpr const char* kRequestTooLateText = "request arrived after its client stopped waiting";
inline constexpr const char* kRequestBusyText = "too busy to handle the request";

// What a client reports when the running instance cannot be reached or does not answer.
inline constexpr const char* kInstanceNotRunningText = "veltrox is not running";
inline constexpr const char* kInstanceNoAnswerText = "no answer from the running veltrox";

inline std::string instance_no_answer_within(std::chrono::milliseconds wait) {
    return std::string(kInstanceNoAnswerText) + " within " +
           std::to_string(std::chrono::ceil<std::chrono::seconds>(wait).count()) + " s";
}

// The answer's first line says which it is: "ok" and the handler's text, or "error" and the reason.
inline Result<std::string> parse_instance_answer(std::string_view reply) {
    if (reply.starts_with("ok\n")) return std::string(reply.substr(3));
    if (reply.starts_with("error\n")) return fail(std::string(reply.substr(6)));
    return fail(kInstanceNoAnswerText);
}

struct InstanceRequest {
    std::string text;
    // When the client stops waiting, on the machine-wide steady clock; a client without it waits as long as it is there.
    std::optional<InstanceClock::time_point> deadline;
};

// The deadline leads the line, so the request itself keeps any text it has.
inline std::string instance_request_line(std::string_view request, InstanceClock::time_point deadline) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.time_since_epoch()).count();
    return std::string(kDeadlineMark) + std::to_string(ms) + " " + std::string(request);
}

// A line without a well-formed deadline is all request text.
inline InstanceRequest parse_instance_request_line(std::string_view line) {
    if (!line.starts_with(kDeadlineMark)) return {std::string(line), std::nullopt};
    const std::string_view rest = line.substr(kDeadlineMark.size());
    long long ms = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), ms);
    constexpr auto latest = std::chrono::duration_cast<std::chrono::milliseconds>(InstanceClock::duration::max()).count();
    if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != ' ' || ms < 0 ||
        ms > latest)
        return {std::string(line), std::nullopt};
    const InstanceClock::time_point deadline{std::chrono::duration_cast<InstanceClock::duration>(std::chrono::milliseconds(ms))};
    return {std::string(end + 1, rest.data() + rest.size()), deadline};
}

enum class RequestFate { run, client_gone, too_late };

// Judged just before the handler would run: a request runs only while its client still waits for the answer.
inline RequestFate request_fate(const InstanceRequest& request, InstanceClock::time_point now, bool client_waiting) {
    if (!client_waiting) return RequestFate::client_gone;
    if (request.deadline && now + kInstanceAnswerRoom > *request.deadline) return RequestFate::too_late;
    return RequestFate::run;
}

}  // namespace veltrox
