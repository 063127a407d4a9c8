// The instance pipe with real named pipes and real processes: the claim across processes, clients that
// stall or leave, the limits, and what the pipe lets others do.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child_modes.h"
#include "child_process.h"
#include "launch/instance_client.h"
#include "support/instance_request_cases.h"
#include "windows/named_pipe_instance_channel.h"
#include "windows/wide_text.h"
#include "windows/win32_handle.h"

namespace veltrox {
namespace {

using namespace std::chrono_literals;

std::wstring fresh_pipe_name() {
    static int counter = 0;
    return L"\\\\.\\pipe\\veltrox-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

// One read or write on a raw client's overlapped handle; false when it failed or took longer than `wait`.
bool transfer(HANDLE pipe, bool writing, char* data, DWORD size, DWORD& moved, std::chrono::milliseconds wait) {
    OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    moved = 0;
    const BOOL started = writing ? WriteFile(pipe, data, size, nullptr, &overlapped)
                                 : ReadFile(pipe, data, size, nullptr, &overlapped);
    if (!started && GetLastError() != ERROR_IO_PENDING) return false;
    if (WaitForSingleObject(event.get(), static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &overlapped);
        GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
        return false;
    }
    return GetOverlappedResult(pipe, &overlapped, &moved, FALSE);
}

// A client that sends only what the test says, when it says.
class RawClient {
public:
    explicit RawClient(const std::wstring& name) {
        for (int attempt = 0; attempt < 100 && !pipe_; ++attempt) {
            *pipe_.out() = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OVERLAPPED, nullptr);
            if (!pipe_ && GetLastError() == ERROR_PIPE_BUSY) WaitNamedPipeW(name.c_str(), 10000);
        }
        EXPECT_TRUE(pipe_) << "cannot connect: error " << GetLastError();
    }
    HANDLE handle() const { return pipe_.get(); }
    bool send(std::string text) {
        DWORD moved = 0;
        for (size_t done = 0; done < text.size(); done += moved) {
            if (!transfer(pipe_.get(), true, text.data() + done, static_cast<DWORD>(text.size() - done), moved, 10s))
                return false;
        }
        return true;
    }
    // Everything the server sends until it closes its end, waiting at most `wait` for each piece.
    std::string read_to_end(std::chrono::milliseconds wait = 10s) {
        std::string text;
        char chunk[4096];
        DWORD moved = 0;
        while (transfer(pipe_.get(), false, chunk, sizeof chunk, moved, wait)) text.append(chunk, moved);
        return text;
    }
    // Still connected, with nothing from the server yet.
    bool waiting_unanswered() const {
        DWORD available = 1;
        return PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &available, nullptr) && available == 0;
    }
    void close() { pipe_.reset(); }

private:
    OwnedHandle pipe_;
};

// The test program again, claiming `name` and holding it until the test lets go.
class ClaimingChild : public ChildProcess {
public:
    explicit ClaimingChild(const std::wstring& name) : ChildProcess(widen(kChildClaim) + L" " + name), said_(read_line()) {}
    const std::string& said() const { return said_; }

private:
    std::string said_;
};

Result<std::string> echo(const std::string& request) { return "got " + request; }

// What a send came to, readable in a failure message.
std::string outcome(const Result<std::string>& answer) {
    return answer ? "answer: " + answer->substr(0, 80) : "error: " + answer.error();
}
std::string answer_text(std::string text) { return "answer: " + text.substr(0, 80); }
std::string error_text(std::string text) { return "error: " + text; }

TEST(NamedPipeInstanceChannel, ASecondClaimIsRefusedWhileAnotherProcessHoldsItAndTakenOnceItEnds) {
    const std::wstring name = fresh_pipe_name();
    ClaimingChild first(name);
    ASSERT_EQ(first.said(), "claimed");
    ClaimingChild second(name);
    EXPECT_EQ(second.said(), "refused");
    EXPECT_EQ(NamedPipeInstanceChannel({.pipe_name = name}).claim(), Result<bool>(false));
    first.end();
    NamedPipeInstanceChannel ours({.pipe_name = name});
    EXPECT_EQ(ours.claim(), Result<bool>(true));
    ClaimingChild third(name);
    EXPECT_EQ(third.said(), "refused");
}

TEST(NamedPipeInstanceChannel, RequestsAndAnswersRoundTrip) {
    const struct {
        std::string request;
        Result<std::string> expected;
    } cases[] = {
        {"capture", "got capture"},
        {"page run 'a b'  한국어", "got page run 'a b'  한국어"},
        {"", "got "},
        {"fail", fail("it failed")},
        {std::string(200'000, 'a'), fail(kRequestTooLongText)},
    };
    const std::wstring name = fresh_pipe_name();
    NamedPipeInstanceChannel instance({.pipe_name = name});
    ASSERT_EQ(instance.claim(), Result<bool>(true));
    ASSERT_TRUE(instance.serve([](const std::string& request) -> Result<std::string> {
        if (request == "fail") return fail("it failed");
        return echo(request);
    }));
    NamedPipeInstanceChannel client({.pipe_name = name});
    for (const auto& c : cases) EXPECT_EQ(outcome(client.send(c.request)), outcome(c.expected));
}

TEST(NamedPipeInstanceChannel, RequestLinesUpToTheLimitAreTakenAndLongerOnesRefused) {
    const struct {
        size_t length;
        const char* end;
        std::string answer;
    } cases[] = {
        {kMaxInstanceRequest, "\n", "ok\n" + std::to_string(kMaxInstanceRequest)},
        {kMaxInstanceRequest + 1, "\n", std::string("error\n") + kRequestTooLongText},
        // Refused as soon as it is too long, not when the client stops.
        {kMaxInstanceRequest + 1, "", std::string("error\n") + kRequestTooLongText},
    };
    const std::wstring name = fresh_pipe_name();
    NamedPipeInstanceChannel instance({.pipe_name = name, .request_deadline = 30s});
    ASSERT_EQ(instance.claim(), Result<bool>(true));
    ASSERT_TRUE(instance.serve([](const std::string& request) -> Result<std::string> {
        return std::to_string(request.size());
    }));
    for (const auto& c : cases) {
        RawClient client(name);
        ASSERT_TRUE(client.send(std::string(c.length, 'x') + c.end));
        EXPECT_EQ(client.read_to_end(), c.answer) << c.length;
    }
}

TEST(NamedPipeInstanceChannel, SilentAndSlowDripClientsDoNotDelayARealRequest) {
    const std::wstring name = fresh_pipe_name();
    // Far longer than the request below is willing to wait.
    NamedPipeInstanceChannel instance({.pipe_name = name, .request_deadline = 60s});
    ASSERT_EQ(instance.claim(), Result<bool>(true));
    ASSERT_TRUE(instance.serve(echo));
    // All at once, so that some find every instance taken and wait for the next.
    std::vector<std::unique_ptr<RawClient>> silent(24);
    std::vector<std::thread> connecting;
    for (auto& client : silent) connecting.emplace_back([&] { client = std::make_unique<RawClient>(name); });
    for (auto& thread : connecting) thread.join();
    RawClient drip(name);
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        while (dripping && drip.send("c")) std::this_thread::sleep_for(100ms);
    });

    EXPECT_EQ(outcome(NamedPipeInstanceChannel({.pipe_name = name, .answer_deadline = 5s}).send("capture")), answer_text("got capture"));
    for (auto& client : silent) EXPECT_TRUE(client->waiting_unanswered());
    EXPECT_TRUE(drip.waiting_unanswered());
    dripping = false;
    dripper.join();
}

TEST(NamedPipeInstanceChannel, RequestsThatNeverCompleteAreRefusedOnceTheirTimeIsUp) {
    const std::wstring name = fresh_pipe_name();
    NamedPipeInstanceChannel instance({.pipe_name = name, .request_deadline = 300ms});
    ASSERT_EQ(instance.claim(), Result<bool>(true));
    ASSERT_TRUE(instance.serve(echo));
    RawClient silent(name);
    RawClient partial(name);
    ASSERT_TRUE(partial.send("capt"));
    RawClient drip(name);
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        while (dripping && drip.send("c")) std::this_thread::sleep_for(50ms);
    });
    const std::string refused = std::string("error\n") + kRequestTimeoutText;
    EXPECT_EQ(drip.read_to_end(), refused);
    dripping = false;
    dripper.join();
    EXPECT_EQ(silent.read_to_end(), refused);
    EXPECT_EQ(partial.read_to_end(), refused);
}

TEST(NamedPipeInstanceChannel, SilentConnectionsBeyondEveryLimitDoNotHoldBackARequest) {
    const struct {
        const char* name;
        int silent;
        int max_connections;
    } cases[] = {{"more than the handlers", 40, 256}, {"more than may stay open", 40, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring name = fresh_pipe_name();
        NamedPipeInstanceChannel instance(
            {.pipe_name = name, .request_deadline = 60s, .max_connections = c.max_connections, .max_running = 2});
        ASSERT_EQ(instance.claim(), Result<bool>(true));
        ASSERT_TRUE(instance.serve(echo));
        std::vector<std::unique_ptr<RawClient>> silent;
        for (int i = 0; i < c.silent; ++i) silent.push_back(std::make_unique<RawClient>(name));
        EXPECT_EQ(outcome(NamedPipeInstanceChannel({.pipe_name = name}).send("capture")), answer_text("got capture"));
        // The oldest silent client made room: its connection ends without an answer.
        if (c.silent >= c.max_connections) {
            EXPECT_EQ(silent.front()->read_to_end(), "");
        }
        EXPECT_TRUE(silent.back()->waiting_unanswered());
    }
}

class NamedPipeInstanceRequests : public ::testing::TestWithParam<WaitingRequest> {};

TEST_P(NamedPipeInstanceRequests, RunOnlyWhileTheirClientWaits) {
    const WaitingRequest& c = GetParam();
    const std::wstring name = fresh_pipe_name();
    HeldHandler handler;
    NamedPipeInstanceChannel instance({.pipe_name = name, .max_running = 1});
    ASSERT_EQ(instance.claim(), Result<bool>(true));
    ASSERT_TRUE(instance.serve(std::ref(handler)));
    NamedPipeInstanceChannel client({.pipe_name = name, .answer_deadline = 30s});
    std::thread holder([&] { EXPECT_EQ(outcome(client.send("hold")), answer_text("got hold")); });
    handler.wait_holding();

    // Its request waits its turn, read or not, while the only handler is busy.
    RawClient raw(name);
    ASSERT_TRUE(raw.send(c.line() + "\n"));
    if (c.client_leaves) raw.close();
    handler.release();
    holder.join();
    if (!c.client_leaves) {
        EXPECT_EQ(raw.read_to_end(), c.answer);
    }
    // Requests are taken in order: once this one is answered, the one before it has had its turn.
    ASSERT_EQ(outcome(client.send("after")), answer_text("got after"));
    const std::vector<std::string> expected = handler.expected(c.ran);
    std::lock_guard held(handler.lock);
    EXPECT_EQ(handler.ran, expected);
}

INSTANTIATE_TEST_SUITE_P(NamedPipeInstance, NamedPipeInstanceRequests, ::testing::ValuesIn(waiting_request_cases()),
                         waiting_request_name);

TEST(NamedPipeInstanceChannel, StoppingEndsWaitingConnectionsAndTheNextInstanceServesDespiteThem) {
    const std::wstring name = fresh_pipe_name();
    auto instance = std::make_unique<NamedPipeInstanceChannel>(
        NamedPipeInstanceOptions{.pipe_name = name, .request_deadline = 60s});
    ASSERT_EQ(instance->claim(), Result<bool>(true));
    ASSERT_TRUE(instance->serve(echo));
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 5; ++i) silent.push_back(std::make_unique<RawClient>(name));
    ASSERT_EQ(outcome(NamedPipeInstanceChannel({.pipe_name = name}).send("quit")), answer_text("got quit"));

    instance.reset();
    for (auto& client : silent) EXPECT_EQ(client->read_to_end(1s), "");
    EXPECT_EQ(outcome(NamedPipeInstanceChannel({.pipe_name = name}).send("capture")),
              error_text(kInstanceNotRunningText));
    // As after a restart: the old run's clients have not closed their ends yet.
    NamedPipeInstanceChannel next({.pipe_name = name});
    ASSERT_EQ(next.claim(), Result<bool>(true));
    ASSERT_TRUE(next.serve(echo));
    EXPECT_EQ(outcome(NamedPipeInstanceChannel({.pipe_name = name}).send("capture")), answer_text("got capture"));
}

TEST(NamedPipeInstanceChannel, AClaimObjectWeMayNotOpenIsReportedNotTakenForAnInstance) {
    const std::wstring name = fresh_pipe_name();
    // An access list without entries lets nobody in, as another user's would let us.
    SECURITY_DESCRIPTOR nobody;
    ACL empty;
    InitializeSecurityDescriptor(&nobody, SECURITY_DESCRIPTOR_REVISION);
    InitializeAcl(&empty, sizeof empty, ACL_REVISION);
    SetSecurityDescriptorDacl(&nobody, TRUE, &empty, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &nobody, FALSE};
    OwnedHandle theirs(CreateMutexW(&attributes, FALSE, (L"Local\\" + name.substr(9) + L"-claim").c_str()));
    ASSERT_TRUE(theirs);
    auto claimed = NamedPipeInstanceChannel({.pipe_name = name}).claim();
    ASSERT_FALSE(claimed);
    EXPECT_EQ(claimed.error(), NamedPipeInstanceChannel::kForeignClaimText);
}

TEST(Win32UserSid, OnlyProcessesOfTheUserCount) {
    auto user = current_user_sid();
    ASSERT_TRUE(user);
    unsigned char administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    ClaimingChild child(fresh_pipe_name());
    ASSERT_EQ(child.said(), "claimed");
    const struct {
        const char* name;
        DWORD process;
        PSID user;
        bool runs_as;
    } cases[] = {
        {"this process", GetCurrentProcessId(), sid_of(*user), true},
        {"another process of the user", child.process_id(), sid_of(*user), true},
        {"a group, not the user", GetCurrentProcessId(), administrators, false},
        {"no such process", 0xFFFFFFF0, sid_of(*user), false},
    };
    for (const auto& c : cases) EXPECT_EQ(process_runs_as(c.process, c.user), c.runs_as) << c.name;
}

TEST(NamedPipeInstanceChannel, OnlyTheUserMayOpenThePipe) {
    const std::wstring name = fresh_pipe_name();
    NamedPipeInstanceChannel instance({.pipe_name = name});
    ASSERT_EQ(instance.claim(), Result<bool>(true));
    ASSERT_TRUE(instance.serve(echo));
    RawClient client(name);
    ASSERT_TRUE(client.handle());

    OwnedHandle token;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out()));
    unsigned char user_bytes[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token.get(), TokenUser, user_bytes, sizeof user_bytes, &size));
    const PSID user = reinterpret_cast<TOKEN_USER*>(user_bytes)->User.Sid;

    PSID owner = nullptr;
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(client.handle(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(owner);
    EXPECT_TRUE(EqualSid(owner, user));
    // A present access list with the user's one entry: no world, no group, nobody else.
    ASSERT_TRUE(dacl);
    ASSERT_EQ(dacl->AceCount, 1);
    ACE_HEADER* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, reinterpret_cast<void**>(&entry)));
    ASSERT_EQ(entry->AceType, ACCESS_ALLOWED_ACE_TYPE);
    auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_TRUE(EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), user));
    LocalFree(descriptor);
}

TEST(NamedPipeInstanceChannel, TheClientGivesUpOnAPipeThatDoesNotAnswerOrIsNotOurs) {
    enum class Pipe { none, ours, not_ours };
    struct Case {
        const char* name;
        Pipe pipe;
        bool all_busy;
        std::string error;
    };
    const Case cases[] = {
        {"nobody serves the name", Pipe::none, false, kInstanceNotRunningText},
        {"made and never read", Pipe::ours, false, std::string(kInstanceNoAnswerText) + " within 1 s"},
        {"every instance taken", Pipe::ours, true, std::string(kInstanceNoAnswerText) + " within 1 s"},
        {"owned by the administrators", Pipe::not_ours, false, NamedPipeInstanceChannel::kForeignPipeText},
    };
    auto user = current_user_sid();
    ASSERT_TRUE(user);
    auto ours = user_only_security_descriptor(sid_of(*user));
    ASSERT_TRUE(ours);
    // Open to us, but not made by us: an owner this process may set besides its user.
    unsigned char administrators[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof administrators;
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &sid_size));
    SECURITY_DESCRIPTOR theirs;
    InitializeSecurityDescriptor(&theirs, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorOwner(&theirs, administrators, FALSE);
    SetSecurityDescriptorDacl(&theirs, FALSE, nullptr, FALSE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring name = fresh_pipe_name();
        SECURITY_ATTRIBUTES attributes{sizeof attributes, c.pipe == Pipe::ours ? static_cast<void*>(ours->data()) : &theirs, FALSE};
        OwnedHandle dead;
        if (c.pipe != Pipe::none) {
            *dead.out() = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1,
                                           4096, 4096, 0, &attributes);
            ASSERT_TRUE(dead) << GetLastError();
        }
        std::unique_ptr<RawClient> taken;
        if (c.all_busy) taken = std::make_unique<RawClient>(name);
        NamedPipeInstanceChannel client({.pipe_name = name, .answer_deadline = 1s});
        EXPECT_EQ(outcome(client.send("capture")), error_text(c.error));
    }
}

TEST(NamedPipeInstanceChannel, TheCommandLineAsksTheInstanceOfThisSessionAndUser) {
    std::vector<std::string> ran;
    std::mutex lock;
    char program[] = "veltrox";
    char capture[] = "capture";
    char unknown[] = "paint";
    char* asks_capture[] = {program, capture, nullptr};
    char* asks_unknown[] = {program, unknown, nullptr};
    EXPECT_EQ(run_instance_client(2, asks_capture), std::optional<int>(1));  // nobody serves it yet
    {
        NamedPipeInstanceChannel instance;
        ASSERT_EQ(instance.claim(), Result<bool>(true));
        ASSERT_TRUE(instance.serve([&](const std::string& request) -> Result<std::string> {
            std::lock_guard held(lock);
            ran.push_back(request);
            return std::string();
        }));
        EXPECT_EQ(run_instance_client(2, asks_capture), std::optional<int>(0));
        EXPECT_EQ(run_instance_client(2, asks_unknown), std::optional<int>(2));
    }
    EXPECT_EQ(ran, std::vector<std::string>{"capture"});
}

}  // namespace
}  // namespace veltrox
