#pragma once
#include <charconv>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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
