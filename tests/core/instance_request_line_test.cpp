#include <gtest/gtest.h>

#include <string>

#include "platform/instance_request_line.h"

namespace veltrox {
namespace {

using namespace std::chrono_literals;

const InstanceClock::time_point kNow{1'000'000s};

std::string line_due_in(std::chrono::milliseconds left, const char* request = "capture") {
    return instance_request_line(request, kNow + left);
}

struct FateCase {
    const char* name;
    std::string line;
    bool client_waiting;
    RequestFate fate;
    const char* request;  // what the handler would be given
};

void PrintTo(const FateCase& c, std::ostream* out) { *out << c.name; }

class InstanceRequestFate : public ::testing::TestWithParam<FateCase> {};

TEST_P(InstanceRequestFate, RunsOnlyWhileItsClientStillWaits) {
    const FateCase& c = GetParam();
    InstanceRequest request = parse_instance_request_line(c.line);
    EXPECT_EQ(request.text, c.request);
    EXPECT_EQ(request_fate(request, kNow, c.client_waiting), c.fate);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstanceRequestFate,
    ::testing::Values(
        FateCase{"TimeLeft", line_due_in(4s), true, RequestFate::run, "capture"},
        FateCase{"TimeLeftButClientGone", line_due_in(4s), false, RequestFate::client_gone, "capture"},
        FateCase{"ClientGaveUpLongAgo", line_due_in(-7s), false, RequestFate::client_gone, "capture"},
        // Still connected, but its answer could not arrive before it stops reading.
        FateCase{"DeadlinePassed", line_due_in(-1ms), true, RequestFate::too_late, "capture"},
        FateCase{"TooLittleLeftForTheAnswer", line_due_in(kInstanceAnswerRoom - 1ms), true, RequestFate::too_late,
                 "capture"},
        FateCase{"JustEnoughLeft", line_due_in(kInstanceAnswerRoom), true, RequestFate::run, "capture"},
        FateCase{"RequestKeepsItsSpaces", line_due_in(4s, "eval main return 1"), true, RequestFate::run,
                 "eval main return 1"},
        // A client without a deadline waits as long as it stays connected.
        FateCase{"NoDeadlineClientWaiting", "capture", true, RequestFate::run, "capture"},
        FateCase{"NoDeadlineClientGone", "capture", false, RequestFate::client_gone, "capture"},
        // A mark that does not parse is no deadline: the whole line is the request, and no handler knows it.
        FateCase{"MarkWithoutNumber", "@deadline= capture", true, RequestFate::run, "@deadline= capture"},
        FateCase{"MarkWithoutRequest", "@deadline=5", true, RequestFate::run, "@deadline=5"},
        FateCase{"NegativeDeadline", "@deadline=-5 capture", true, RequestFate::run, "@deadline=-5 capture"},
        FateCase{"DeadlineBeyondTheClock", "@deadline=99999999999999999999 capture", true, RequestFate::run,
                 "@deadline=99999999999999999999 capture"},
        FateCase{"JunkAfterTheNumber", "@deadline=5x capture", true, RequestFate::run, "@deadline=5x capture"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrox
