#include "windows/named_pipe_instance_channel.h"

#include <sddl.h>

#include <algorithm>

#include "windows/win32_error_text.h"
#include "windows/win32_handle.h"

namespace veltrox {

namespace {

// A test build's page answers can be large; the shipped requests answer a word.
constexpr size_t kMaxAnswer = 64 * 1024 * 1024;
constexpr DWORD kPipeBuffer = 64 * 1024;

using Deadline = InstanceClock::time_point;

enum class IoEnd { done, timed_out, failed };

// Pipes are one namespace for the whole machine: the session and the user keep instances apart.
std::wstring default_pipe_name(const Result<SidBytes>& user) {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    std::wstring sid_text = L"unknown";
    wchar_t* text = nullptr;
    if (user && ConvertSidToStringSidW(sid_of(*user), &text)) {
        sid_text = text;
        LocalFree(text);
    }
    return L"\\\\.\\pipe\\veltrox-" + std::to_wstring(session) + L"-" + sid_text;
}

// Named objects of the session: the claim is "Local\veltrox-<session>-<SID>-claim" beside the pipe.
std::wstring claim_name(const std::wstring& pipe_name) {
    return L"Local\\" + pipe_name.substr(pipe_name.find_last_of(L'\\') + 1) + L"-claim";
}

DWORD ms_left(Deadline deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - InstanceClock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

// One read or write on an overlapped handle, abandoned at the deadline.
IoEnd transfer_before(HANDLE pipe, bool writing, char* data, DWORD size, DWORD& moved, Deadline deadline) {
    OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return IoEnd::failed;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    moved = 0;
    const BOOL started = writing ? WriteFile(pipe, data, size, nullptr, &overlapped)
                                 : ReadFile(pipe, data, size, nullptr, &overlapped);
    if (!started && GetLastError() != ERROR_IO_PENDING) return IoEnd::failed;
    if (WaitForSingleObject(event.get(), ms_left(deadline)) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &overlapped);
        GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
        return IoEnd::timed_out;
    }
    return GetOverlappedResult(pipe, &overlapped, &moved, FALSE) ? IoEnd::done : IoEnd::failed;
}

IoEnd write_all_before(HANDLE pipe, std::string text, Deadline deadline) {
    for (size_t done = 0; done < text.size();) {
        DWORD moved = 0;
        const DWORD size = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1 << 20));
        if (IoEnd end = transfer_before(pipe, true, text.data() + done, size, moved, deadline); end != IoEnd::done)
            return end;
        done += moved;
    }
    return IoEnd::done;
}

struct Received {
    std::string text;
    IoEnd end;
};

// Reads until the server closes its end, more than `limit` bytes, or the deadline.
Received read_before(HANDLE pipe, Deadline deadline, size_t limit) {
    Received received{{}, IoEnd::done};
    char chunk[4096];
    while (received.text.size() <= limit) {
        DWORD moved = 0;
        const IoEnd end = transfer_before(pipe, false, chunk, sizeof chunk, moved, deadline);
        if (end == IoEnd::timed_out) received.end = end;
        if (end != IoEnd::done) break;
        received.text.append(chunk, moved);
    }
    return received;
}

}  // namespace

NamedPipeInstanceChannel::NamedPipeInstanceChannel(NamedPipeInstanceOptions options)
    : options_(std::move(options)), user_(current_user_sid()) {
    name_ = options_.pipe_name.empty() ? default_pipe_name(user_) : options_.pipe_name;
    security_ = user_ ? user_only_security_descriptor(sid_of(*user_))
                      : Result<std::vector<unsigned char>>(fail(user_.error()));
}

NamedPipeInstanceChannel::~NamedPipeInstanceChannel() {
    // Serving ends before the claim goes, so a new instance never finds this one still answering.
    server_.reset();
    claim_.reset();
}

HANDLE NamedPipeInstanceChannel::create_instance() {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security_->data(), FALSE};
    return CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, &attributes);
}

// The first to create the session's named object holds the claim while its handle is open, and a
// process that ends closes it; whoever finds it made lets go of it at once.
Result<bool> NamedPipeInstanceChannel::claim() {
    if (!security_) return fail(security_.error());
    if (claim_) return true;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security_->data(), FALSE};
    OwnedHandle claim(CreateMutexW(&attributes, FALSE, claim_name(name_).c_str()));
    if (!claim) {
        if (GetLastError() == ERROR_ACCESS_DENIED) return fail(kForeignClaimText);
        return fail(win32_error_text("CreateMutexW"));
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
    claim_ = std::move(claim);
    return true;
}

Status NamedPipeInstanceChannel::serve(std::function<Result<std::string>(const std::string&)> handler) {
    if (server_) return fail("already serving");
    if (!claim_) return fail("the instance is not claimed");
    // Instances a previous run left to clients still closing join ours; someone else's pipe may not.
    HANDLE first = create_instance();
    if (first == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_ACCESS_DENIED) return fail(kForeignPipeText);
        return fail(win32_error_text("CreateNamedPipeW"));
    }
    if (!owned_by(first, sid_of(*user_))) {
        CloseHandle(first);
        return fail(kForeignPipeText);
    }
    auto server = NamedPipeInstanceServer::start(
        first, [this] { return create_instance(); }, *user_,
        {options_.request_deadline, options_.max_connections, options_.max_running}, std::move(handler));
    if (!server) return fail(server.error());
    server_ = std::move(*server);
    return {};
}

Result<std::string> NamedPipeInstanceChannel::send(const std::string& request) {
    if (!user_) return fail(user_.error());
    const Deadline deadline = InstanceClock::now() + options_.answer_deadline;
    const std::string too_slow = instance_no_answer_within(options_.answer_deadline);
    OwnedHandle pipe;
    while (true) {
        // Identification is all the server needs to learn who we are; it may not act as us.
        *pipe.out() = CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe) break;
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED) return fail(kForeignPipeText);
        if (error != ERROR_PIPE_BUSY) return fail(kInstanceNotRunningText);
        const DWORD left = ms_left(deadline);
        // Zero would mean the pipe's own default wait.
        if (left == 0) return fail(too_slow);
        if (!WaitNamedPipeW(name_.c_str(), left)) {
            const DWORD waited = GetLastError();
            if (waited == ERROR_SEM_TIMEOUT || ms_left(deadline) == 0) return fail(too_slow);
            if (waited != ERROR_PIPE_BUSY) return fail(kInstanceNotRunningText);
        }
    }
    // Our instances name us their owner, which no other user can make of theirs.
    if (!owned_by(pipe.get(), sid_of(*user_))) return fail(kForeignPipeText);
    const IoEnd sent = write_all_before(pipe.get(), instance_request_line(request, deadline) + "\n", deadline);
    Received reply = sent == IoEnd::timed_out ? Received{{}, IoEnd::timed_out}
                                              : read_before(pipe.get(), deadline, kMaxAnswer);
    if (reply.end == IoEnd::timed_out) return fail(too_slow);
    return parse_instance_answer(reply.text);
}

std::unique_ptr<InstanceChannel> make_instance_channel() { return std::make_unique<NamedPipeInstanceChannel>(); }

}  // namespace veltrox
