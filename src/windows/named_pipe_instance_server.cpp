/*
 * Serves pipe clients from one thread that sleeps on an I/O completion port and moves each
 * connection from listening through reading, queued, running and answering to closed. Pipe
 * completions drive the reads and writes, while finished handlers leave their answers in the
 * shared InstanceServing object and wake the same port. The loop's thread alone touches the
 * connections, so they need no lock. Closing a connection only marks it; forget_finished erases it
 * once its pending operations have reported back.
 */
#include "windows/named_pipe_instance_server.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/instance_request_line.h"
#include "platform/instance_serving.h"
#include "windows/win32_error_text.h"
#include "windows/win32_handle.h"

namespace veltrox {

namespace {

using Clock = InstanceClock;
using Time = Clock::time_point;

// Posted without an OVERLAPPED, so take_completions skips the entry; its whole effect is to end
// the wait and bring run round to take_notices.
constexpr ULONG_PTR kWakeKey = 1;
constexpr ULONG_PTR kPipeKey = 2;
// Instances waiting for a client at once; a client finding none waits in WaitNamedPipeW.
constexpr int kListeners = 4;
// Bounds one round: when waiting clients grab each new instance at once, the listening count never
// reaches kListeners and the loop would not end.
constexpr int kMaxMadeAtOnce = 64;
// Out of instances: the connections being served get this long before the next try.
constexpr std::chrono::milliseconds kCreatePause{100};
// A closed instance's cancelled reads and writes report back well within this.
constexpr DWORD kCancelWaitMs = 2000;

enum class Stage { listening, reading, queued, running, answering, closed };

struct Connection;

// The port gives back only the OVERLAPPED pointer; the Operation around it is found from that, and
// owner leads on to the connection. It must not move or be freed while pending is true, because
// the system may still write into it.
struct Operation {
    OVERLAPPED overlapped{};
    Connection* owner = nullptr;
    bool pending = false;
};

struct Connection {
    uint64_t id = 0;
    // When a client arrived, for giving way in that order; instances wait for clients in no set order.
    uint64_t arrival = 0;
    HANDLE pipe = nullptr;
    Stage stage = Stage::listening;
    Time deadline{};
    std::string in;
    std::string out;
    size_t sent = 0;
    // Connects, then reads for as long as the instance is open: a failed read is the client leaving.
    Operation read;
    Operation write;
    char chunk[4096];
};

DWORD wait_ms(std::optional<Time> until, Time now) {
    if (!until) return INFINITE;
    // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the deadline. 250.3 ms
    // gives 251, a time already past gives 0, and 90 s gives 60000, after which run works out the
    // wait again.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, 60'000));
}

// A client that gave up has closed its end; its request line may still sit unread in the pipe.
bool client_waiting(HANDLE pipe) {
    // The peek takes nothing out of the pipe. Only ERROR_BROKEN_PIPE counts as gone; with a
    // different error the client is taken to be waiting still.
    return PeekNamedPipe(pipe, nullptr, 0, nullptr, nullptr, nullptr) || GetLastError() != ERROR_BROKEN_PIPE;
}

class ServeLoop {
public:
    ServeLoop(HANDLE first, std::function<HANDLE()> make_instance, SidBytes user, PipeServerLimits limits,
              std::shared_ptr<OwnedHandle> port, std::shared_ptr<InstanceServing> serving)
        : first_(first),
          make_instance_(std::move(make_instance)),
          user_(std::move(user)),
          limits_(limits),
          port_(std::move(port)),
          serving_(std::move(serving)) {}

    // Every instance is closed; its cancelled operations must report back before their memory goes.
    ~ServeLoop() {
        for (auto& [id, connection] : connections_) close_connection(*connection);
        const auto give_up = Clock::now() + std::chrono::milliseconds(kCancelWaitMs);
        while (!connections_.empty()) {
            const Time now = Clock::now();
            if (now >= give_up) break;
            take_completions(wait_ms(give_up, now));
        }
        // Still pending after all: the memory stays for the system to write into.
        for (auto& [id, connection] : connections_) connection.release();
    }

    void run() {
        if (first_ != INVALID_HANDLE_VALUE) adopt(std::exchange(first_, INVALID_HANDLE_VALUE));
        while (true) {
            const Time now = Clock::now();
            // Notices come first, so that finished handlers free their slots before dispatch fills
            // them and a stop is known before new instances are made. The wait is worked out last,
            // from the stages and deadlines these steps leave behind.
            take_notices(now);
            if (stop_by_ && (now >= *stop_by_ || !answers_on_their_way())) return;
            keep_listening(now);
            dispatch(now);
            expire(now);
            take_completions(wait_ms(next_wake(), now));
        }
    }

private:
    void take_notices(Time now) {
        std::vector<InstanceServing::Answer> answers;
        const bool stopping = serving_->take(answers);
        for (auto& [id, text] : answers) {
            // The slot is free even if the client left meanwhile; then find gives null or a closed
            // connection, and the text is dropped.
            --running_;
            if (Connection* connection = find(id); connection && connection->stage == Stage::running)
                answer(*connection, std::move(text), now);
        }
        if (stopping && !stop_by_) stop(now);
    }

    // Requests not yet handled are dropped; answers already made still go out.
    void stop(Time now) {
        // Leaves a running handler time to finish and its answer time to go out: with a deadline
        // of 3 s, an answer made 3 s after the stop still has its full 3 s.
        stop_by_ = now + 2 * limits_.request_deadline;
        queued_.clear();
        for (auto& [id, connection] : connections_) {
            const Stage stage = connection->stage;
            if (stage == Stage::listening || stage == Stage::reading || stage == Stage::queued)
                close_connection(*connection);
        }
        forget_finished();
    }

    bool answers_on_their_way() const {
        return std::ranges::any_of(connections_, [](auto& entry) { return entry.second->stage != Stage::closed; });
    }

    // Keeping instances open also keeps the name ours: nobody else can make a first instance meanwhile.
    // Clients already waiting take new instances as they are made, so count what still listens each time.
    void keep_listening(Time now) {
        listeners_short_ = false;
        if (stop_by_ || now < create_paused_until_) return;
        for (int made = 0; listening() < kListeners; ++made) {
            // A crowd still waiting gets the rest after the connections already here have had a turn.
            if (made == kMaxMadeAtOnce) {
                // Makes next_wake return the present time, so the next round follows as soon as
                // the completions already there are handled.
                listeners_short_ = true;
                return;
            }
            HANDLE pipe = make_instance_();
            if (pipe == INVALID_HANDLE_VALUE) {
                create_paused_until_ = now + kCreatePause;
                return;
            }
            adopt(pipe);
        }
    }

    int listening() const {
        return static_cast<int>(
            std::ranges::count_if(connections_, [](auto& entry) { return entry.second->stage == Stage::listening; }));
    }

    void adopt(HANDLE pipe) {
        if (!CreateIoCompletionPort(pipe, port_->get(), kPipeKey, 0)) {
            CloseHandle(pipe);
            create_paused_until_ = Clock::now() + kCreatePause;
            return;
        }
        auto connection = std::make_unique<Connection>();
        connection->id = next_id_++;
        connection->pipe = pipe;
        connection->read.owner = connection->write.owner = connection.get();
        Connection& added = *connection;
        connections_.emplace(added.id, std::move(connection));
        // Comes last, because listen may close and erase the connection, which leaves added
        // dangling.
        listen(added);
    }

    void listen(Connection& connection) {
        connection.read.overlapped = {};
        if (ConnectNamedPipe(connection.pipe, &connection.read.overlapped)) {
            connection.read.pending = true;
            return;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_IO_PENDING) {
            connection.read.pending = true;
        } else if (error == ERROR_PIPE_CONNECTED) {
            // The client came between the making of the instance and this call. No completion is
            // queued for that, so the connection is moved on here.
            connected(connection, Clock::now());
        } else {
            close_connection(connection);
            forget_finished();
        }
    }

    void connected(Connection& connection, Time now) {
        ULONG client = 0;
        // Checked before room is made, so a client running as another user cannot push out one of
        // ours.
        if (!GetNamedPipeClientProcessId(connection.pipe, &client) || !process_runs_as(client, sid_of(user_)))
            return close_connection(connection);
        // This connection still counts as listening, not as open. With max_open 256 and 256 open,
        // the oldest one in reading is closed to make room; if none is in reading, the newcomer is
        // closed instead.
        if (open_connections() >= limits_.max_open && !drop_oldest_unread()) return close_connection(connection);
        connection.stage = Stage::reading;
        connection.arrival = next_arrival_++;
        connection.deadline = now + limits_.request_deadline;
        start_read(connection);
    }

    int open_connections() const {
        return static_cast<int>(std::ranges::count_if(connections_, [](auto& entry) {
            return entry.second->stage != Stage::listening && entry.second->stage != Stage::closed;
        }));
    }

    // The oldest client still sending its request is the likeliest to be one that never will.
    bool drop_oldest_unread() {
        Connection* oldest = nullptr;
        for (auto& [id, connection] : connections_) {
            if (connection->stage == Stage::reading && (!oldest || connection->arrival < oldest->arrival))
                oldest = connection.get();
        }
        if (oldest) close_connection(*oldest);
        return oldest != nullptr;
    }

    void start_read(Connection& connection) {
        connection.read.overlapped = {};
        if (!ReadFile(connection.pipe, connection.chunk, sizeof connection.chunk, nullptr, &connection.read.overlapped) &&
            GetLastError() != ERROR_IO_PENDING)
            return close_connection(connection);
        // A read that succeeds at once reports through the port as well, so read_done handles the
        // data either way.
        connection.read.pending = true;
    }

    void take_completions(DWORD timeout) {
        OVERLAPPED_ENTRY entries[64];
        ULONG count = 0;
        if (!GetQueuedCompletionStatusEx(port_->get(), entries, 64, &count, timeout, FALSE)) return;
        const Time now = Clock::now();
        for (ULONG i = 0; i < count; ++i) {
            if (entries[i].lpCompletionKey != kPipeKey || !entries[i].lpOverlapped) continue;
            auto* operation = CONTAINING_RECORD(entries[i].lpOverlapped, Operation, overlapped);
            // Cleared for closed connections too, since forget_finished waits for this before it
            // frees them.
            operation->pending = false;
            Connection& connection = *operation->owner;
            if (connection.stage != Stage::closed) {
                DWORD bytes = 0;
                const DWORD error = GetOverlappedResult(connection.pipe, &operation->overlapped, &bytes, FALSE)
                                        ? ERROR_SUCCESS
                                        : GetLastError();
                // Writes have their own Operation. The other one serves the connect first and the
                // reads after it, so the stage tells which of them has finished.
                if (operation == &connection.write)
                    written(connection, bytes, error, now);
                else if (connection.stage == Stage::listening)
                    error == ERROR_SUCCESS ? connected(connection, now) : close_connection(connection);
                else
                    read_done(connection, bytes, error, now);
            }
        }
        forget_finished();
    }

    void read_done(Connection& connection, DWORD bytes, DWORD error, Time now) {
        if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) return close_connection(connection);
        if (connection.stage == Stage::reading) {
            const size_t old_size = connection.in.size();
            connection.in.append(connection.chunk, bytes);
            // Earlier chunks held no newline, so the search starts at the new bytes. With ab
            // already there and c, newline, d arriving, it starts at 2, finds the newline at 3 and
            // leaves abc.
            const size_t cut = connection.in.find('\n', old_size);
            if (cut != std::string::npos) connection.in.resize(cut);
            // Measured after the cut, so bytes behind the newline do not count, and a line of
            // exactly kMaxInstanceRequest bytes passes.
            if (connection.in.size() > kMaxInstanceRequest) {
                answer(connection, std::string("error\n") + kRequestTooLongText, now);
            } else if (cut != std::string::npos) {
                connection.stage = Stage::queued;
                // Holds the id and not a pointer, because the connection may be closed and erased
                // before its turn.
                queued_.push_back(connection.id);
            }
        }
        // Whatever follows the line is not read as a request; reading on only notices the client leave.
        if (connection.stage != Stage::closed) start_read(connection);
    }

    void dispatch(Time now) {
        // A refused request, or one whose client has gone, takes no slot, so the loop moves on to
        // the next. With max_running 16, 20 runnable requests start 16 and leave 4 until
        // take_notices frees a slot.
        while (running_ < limits_.max_running && !queued_.empty()) {
            Connection* connection = find(queued_.front());
            queued_.pop_front();
            if (!connection || connection->stage != Stage::queued) continue;
            InstanceRequest request = parse_instance_request_line(connection->in);
            switch (request_fate(request, now, client_waiting(connection->pipe))) {
            case RequestFate::client_gone:
                close_connection(*connection);
                break;
            case RequestFate::too_late:
                answer(*connection, std::string("error\n") + kRequestTooLateText, now);
                break;
            case RequestFate::run:
                run_handler(*connection, std::move(request.text), now);
                break;
            }
        }
        forget_finished();
    }

    void run_handler(Connection& connection, std::string request, Time now) {
        if (!InstanceServing::run(serving_, connection.id, std::move(request)))
            return answer(connection, std::string("error\n") + kRequestBusyText, now);
        // A quick handler cannot get ahead of these two lines: its answer is picked up in
        // take_notices, on this same thread.
        connection.stage = Stage::running;
        ++running_;
    }

    void expire(Time now) {
        for (auto& [id, connection] : connections_) {
            if (now < connection->deadline) continue;
            // A reader out of time gets an error text under a fresh deadline set by answer; if
            // that passes too, the connection is closed. Queued and running ones are passed over
            // here, and dispatch judges whether a queued request is too late.
            if (connection->stage == Stage::reading)
                answer(*connection, std::string("error\n") + kRequestTimeoutText, now);
            else if (connection->stage == Stage::answering)
                close_connection(*connection);
        }
        forget_finished();
    }

    std::optional<Time> next_wake() const {
        if (listeners_short_) return Clock::now();
        std::optional<Time> wake = stop_by_;
        auto sooner = [&](Time when) {
            if (!wake || when < *wake) wake = when;
        };
        if (!stop_by_ && create_paused_until_ > Clock::now()) sooner(create_paused_until_);
        for (auto& [id, connection] : connections_) {
            // The other stages may hold an old deadline that expire ignores; counting it would
            // make the loop spin.
            if (connection->stage == Stage::reading || connection->stage == Stage::answering) sooner(connection->deadline);
        }
        return wake;
    }

    void answer(Connection& connection, std::string text, Time now) {
        connection.stage = Stage::answering;
        connection.out = std::move(text);
        connection.sent = 0;
        connection.deadline = now + limits_.request_deadline;
        write_rest(connection);
    }

    void write_rest(Connection& connection) {
        connection.write.overlapped = {};
        // WriteFile takes a 32-bit size, so a piece is at most 1 GiB: 2.5 GiB would go out as 1, 1
        // and 0.5. An empty answer still makes one write of 0 bytes, whose completion closes the
        // connection.
        const DWORD size = static_cast<DWORD>(std::min<size_t>(connection.out.size() - connection.sent, 1 << 30));
        if (!WriteFile(connection.pipe, connection.out.data() + connection.sent, size, nullptr,
                       &connection.write.overlapped) &&
            GetLastError() != ERROR_IO_PENDING)
            return close_connection(connection);
        connection.write.pending = true;
    }

    // The client reads what is left in the pipe after our end closes, then sees it broken: the answer's end.
    void written(Connection& connection, DWORD bytes, DWORD error, Time) {
        if (error != ERROR_SUCCESS) return close_connection(connection);
        connection.sent += bytes;
        // The deadline set in answer covers all the pieces together. A write that moved nothing
        // ends the answer instead of being repeated.
        if (connection.sent < connection.out.size() && bytes > 0) return write_rest(connection);
        close_connection(connection);
    }

    void close_connection(Connection& connection) {
        if (connection.stage == Stage::closed) return;
        connection.stage = Stage::closed;
        // Needs the handle, so it comes before CloseHandle. The entry stays in the map, which lets
        // callers close connections while walking it and gives the cancelled operations somewhere
        // to report to.
        CancelIoEx(connection.pipe, nullptr);
        CloseHandle(connection.pipe);
        connection.pipe = nullptr;
        std::string().swap(connection.in);
        std::string().swap(connection.out);
    }

    // The one place that erases entries, so a Connection reference that may be closed must not be
    // used after this call.
    void forget_finished() {
        std::erase_if(connections_, [](auto& entry) {
            const Connection& connection = *entry.second;
            return connection.stage == Stage::closed && !connection.read.pending && !connection.write.pending;
        });
    }

    Connection* find(uint64_t id) {
        auto found = connections_.find(id);
        return found == connections_.end() ? nullptr : found->second.get();
    }

    HANDLE first_;
    std::function<HANDLE()> make_instance_;
    SidBytes user_;
    PipeServerLimits limits_;
    // Handler threads, which may outlive the loop, wake it through the port.
    std::shared_ptr<OwnedHandle> port_;
    std::shared_ptr<InstanceServing> serving_;
    // A closed one stays until its operations have reported back.
    std::map<uint64_t, std::unique_ptr<Connection>> connections_;
    std::deque<uint64_t> queued_;
    // Counts handlers still at work, including those whose client has left.
    int running_ = 0;
    uint64_t next_id_ = 1;
    uint64_t next_arrival_ = 1;
    Time create_paused_until_{};
    bool listeners_short_ = false;
    std::optional<Time> stop_by_;
};

}  // namespace

// Takes over first on every path: the loop's thread gets it, or it is closed before a failure is
// returned.
Result<std::unique_ptr<NamedPipeInstanceServer>> NamedPipeInstanceServer::start(HANDLE first,
                                                                               std::function<HANDLE()> make_instance,
                                                                               SidBytes user, PipeServerLimits limits,
                                                                               InstanceHandler handler) {
    auto port = std::make_shared<OwnedHandle>(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!*port) {
        CloseHandle(first);
        return fail(win32_error_text("CreateIoCompletionPort"));
    }
    auto serving = std::make_shared<InstanceServing>(
        std::move(handler), [port] { PostQueuedCompletionStatus(port->get(), 0, kWakeKey, nullptr); });
    std::unique_ptr<NamedPipeInstanceServer> server(new NamedPipeInstanceServer());
    // Set before the thread starts, because a failure there destroys server, whose destructor
    // calls stop on it.
    server->serving_ = serving;
    try {
        server->loop_ = std::thread([first, make_instance = std::move(make_instance), user = std::move(user), limits,
                                     port, serving]() mutable {
            // The temporary is destroyed at the end of this statement, so its wait for cancelled
            // operations happens on this thread and is over before join returns.
            ServeLoop(first, std::move(make_instance), std::move(user), limits, port, serving).run();
        });
    } catch (const std::system_error& error) {
        CloseHandle(first);
        return fail(error.what());
    }
    return server;
}

NamedPipeInstanceServer::~NamedPipeInstanceServer() {
    // Has to come before the join: run ends only once take reports the stop, so joining first
    // would wait forever.
    serving_->stop();
    if (loop_.joinable()) loop_.join();
}

}  // namespace veltrox
