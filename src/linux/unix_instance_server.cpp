/*
 * Runs a single poll loop that accepts clients, reads one request line from each, has it handled
 * on another thread and writes the answer back. UnixInstanceServer::start creates the pipe, the
 * shared InstanceServing and the loop thread. Within ServeLoop a connection goes from read_request
 * to the queue, through dispatch to a handler, and back through take_notices to answer,
 * write_answer and drain. Only the loop thread touches the connections, so they need no lock;
 * handler threads reach the loop through InstanceServing and the pipe that wakes it.
 */
#include "linux/unix_instance_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "linux/errno_text.h"
#include "platform/instance_request_line.h"
#include "platform/instance_serving.h"

namespace veltrox {

namespace {

using Clock = InstanceClock;
using Time = Clock::time_point;

// Out of descriptors: the connections being served get this long to finish before the next accept.
constexpr std::chrono::milliseconds kAcceptPause{100};

// The usual course is left to right. A request that is too long or too slow goes from reading
// straight to answering, and one that is too late or cannot be started goes there from queued.
enum class Stage { reading, queued, running, answering, draining };

// Closes nothing by itself: whoever erases a connection from the map must close its descriptor
// first. The deadline counts only while reading, answering or draining.
struct Connection {
    int fd = -1;
    Stage stage = Stage::reading;
    Time deadline;
    std::string in;
    std::string out;
    size_t sent = 0;
};

// The kernel supplies the peer's credentials, not the client. If they cannot be had, the peer
// counts as a stranger.
bool same_user(int peer) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == getuid();
}

// A client that gave up has closed its end: the socket reports a hang-up, not just the end of the request.
bool client_waiting(int fd) {
    // No events are asked for, because poll reports hang-ups and errors regardless, and the zero
    // timeout makes this a mere look. A failed poll counts as a client that has gone.
    pollfd watched{fd, 0, 0};
    return ::poll(&watched, 1, 0) >= 0 && (watched.revents & (POLLHUP | POLLERR)) == 0;
}

// Rounded up, so 0.4 ms left waits 1 ms instead of spinning at 0. A moment already past gives 0,
// no moment at all gives -1, which waits without end, and longer waits are cut to a minute, after
// which the loop simply goes round again.
int poll_timeout_ms(std::optional<Time> until, Time now) {
    if (!until) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Wakes the loop from handler threads, which may outlive it.
struct NotifyPipe {
    int read = -1;
    int write = -1;

    // Shared ownership means the ends close only when the loop, the server and the last handler
    // have let go, so a late notify never writes to a descriptor number reused for something else.
    ~NotifyPipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }

    void notify() const {
        const char byte = 1;
        // A full pipe already holds a wake-up.
        [[maybe_unused]] auto written = ::write(write, &byte, 1);
    }
};

class ServeLoop {
public:
    ServeLoop(int listen_fd, UnixServerLimits limits, std::shared_ptr<NotifyPipe> notify,
              std::shared_ptr<InstanceServing> serving)
        : listen_fd_(listen_fd), limits_(limits), notify_(std::move(notify)), serving_(std::move(serving)) {}

    // Clients still open when the stop time runs out are cut off here. The listening socket
    // belongs to the caller and is left open.
    ~ServeLoop() {
        for (auto& [id, connection] : connections_) ::close(connection.fd);
    }

    // Answers are taken first because they free handler slots that dispatch can fill in the same
    // pass. Deadlines are dealt with before the wait, so poll is not woken at once by one that has
    // already passed.
    void run() {
        while (true) {
            const Time now = Clock::now();
            take_notices(now);
            if (stop_by_ && (now >= *stop_by_ || !answers_on_their_way())) return;
            dispatch(now);
            expire(now);
            wait_and_serve(now);
        }
    }

private:
    void take_notices(Time now) {
        char bytes[64];
        // The pipe is emptied before the answers are taken. In the other order, the byte for an
        // answer arriving in between would be swallowed and that answer would lie there until
        // something else woke the loop.
        while (::read(notify_->read, bytes, sizeof bytes) > 0) {
        }
        std::vector<InstanceServing::Answer> answers;
        const bool stopping = serving_->take(answers);
        for (auto& [id, text] : answers) {
            // Matches the increment in run_handler and happens whether or not the connection is
            // still there; otherwise the slot would be lost for good.
            --running_;
            if (auto found = connections_.find(id); found != connections_.end())
                answer(found->first, found->second, std::move(text), now);
        }
        if (stopping && !stop_by_) stop(now);
    }

    // Requests not yet handled are dropped; answers already made still go out.
    void stop(Time now) {
        // Room for one full deadline to write an answer and another to drain it, as answer and
        // write_answer set them: with 5 s each, the loop ends after 10 s at the latest, even if a
        // handler never returns.
        stop_by_ = now + 2 * limits_.request_deadline;
        queued_.clear();
        std::erase_if(connections_, [](auto& entry) {
            auto& connection = entry.second;
            // Running connections stay as well, since their answers may still come in time.
            if (connection.stage != Stage::reading && connection.stage != Stage::queued) return false;
            ::close(connection.fd);
            return true;
        });
    }

    bool answers_on_their_way() const { return !connections_.empty(); }

    void dispatch(Time now) {
        while (running_ < limits_.max_running && !queued_.empty()) {
            const uint64_t id = queued_.front();
            queued_.pop_front();
            auto found = connections_.find(id);
            if (found == connections_.end()) continue;
            Connection& connection = found->second;
            InstanceRequest request = parse_instance_request_line(connection.in);
            // Judged when a slot is free rather than on arrival, so a request whose client left
            // while it was queued is never run.
            switch (request_fate(request, now, client_waiting(connection.fd))) {
            case RequestFate::client_gone:
                close_connection(id);
                break;
            case RequestFate::too_late:
                // Takes no slot, so the loop goes on to the next request in the queue.
                answer(id, connection, std::string("error\n") + kRequestTooLateText, now);
                break;
            case RequestFate::run:
                run_handler(id, connection, std::move(request.text), now);
                break;
            }
        }
    }

    void run_handler(uint64_t id, Connection& connection, std::string request, Time now) {
        if (!InstanceServing::run(serving_, id, std::move(request)))
            return answer(id, connection, std::string("error\n") + kRequestBusyText, now);
        // The slot is counted only once the handler has really been started; the busy answer above
        // leaves running_ as it was.
        connection.stage = Stage::running;
        ++running_;
    }

    void expire(Time now) {
        // Collected first, because answering or closing may erase the entry and would break the
        // iteration. Handling one id never removes another, so the lookup below always succeeds.
        std::vector<uint64_t> late;
        for (auto& [id, connection] : connections_) {
            bool timed = connection.stage == Stage::reading || connection.stage == Stage::answering ||
                         connection.stage == Stage::draining;
            if (timed && now >= connection.deadline) late.push_back(id);
        }
        for (uint64_t id : late) {
            Connection& connection = connections_.at(id);
            if (connection.stage == Stage::reading)
                answer(id, connection, std::string("error\n") + kRequestTimeoutText, now);
            else
                close_connection(id);
        }
    }

    void wait_and_serve(Time now) {
        std::vector<pollfd> watched{{notify_->read, POLLIN, 0}};
        // Kept in step with watched, entry for entry. Zero stands for the pipe and the listening
        // socket and cannot be a client, as ids start at 1.
        std::vector<uint64_t> ids{0};
        const bool accepting = !stop_by_ && now >= accept_paused_until_;
        if (accepting) {
            watched.push_back({listen_fd_, POLLIN, 0});
            ids.push_back(0);
        }
        std::optional<Time> wake = stop_by_;
        if (!accepting && !stop_by_) wake = accept_paused_until_;
        for (auto& [id, connection] : connections_) {
            short events = connection.stage == Stage::answering                                          ? POLLOUT
                           : connection.stage == Stage::reading || connection.stage == Stage::draining ? POLLIN
                                                                                                        : 0;
            // Even with no events asked for, poll would report a hang-up, and a client that left
            // while queued or running would make the loop spin.
            if (events == 0) continue;
            watched.push_back({connection.fd, events, 0});
            ids.push_back(id);
            if (!wake || connection.deadline < *wake) wake = connection.deadline;
        }
        const int ready = ::poll(watched.data(), watched.size(), poll_timeout_ms(wake, now));
        if (ready <= 0) return;
        const Time after = Clock::now();
        // Starts after the pipe, which take_notices empties on the next pass.
        for (size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents == 0) continue;
            if (watched[i].fd == listen_fd_) {
                accept_all(after);
                continue;
            }
            // Looked up again because accepting may just have dropped this client. The id tells it
            // from a newcomer that was given the same descriptor number.
            if (auto found = connections_.find(ids[i]); found != connections_.end()) serve(ids[i], found->second, after);
        }
    }

    void accept_all(Time now) {
        while (true) {
            int peer = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (peer < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // Dropping a silent client frees a descriptor for the retry. With none to drop,
                // accepting pauses, since the waiting client would keep the listening socket
                // readable and poll would return at once each time.
                if ((errno == EMFILE || errno == ENFILE) && drop_oldest_unread()) continue;
                if (errno == EMFILE || errno == ENFILE) accept_paused_until_ = now + kAcceptPause;
                return;
            }
            if (!same_user(peer)) {
                ::close(peer);
                continue;
            }
            // At a limit of 256, the next client pushes out the oldest one still reading. If all
            // 256 are past that stage, the newcomer is closed instead.
            if (static_cast<int>(connections_.size()) >= limits_.max_open && !drop_oldest_unread()) {
                ::close(peer);
                continue;
            }
            Connection connection;
            connection.fd = peer;
            connection.deadline = now + limits_.request_deadline;
            connections_.emplace(next_id_++, std::move(connection));
        }
    }

    // The oldest client still sending its request is the likeliest to be one that never will.
    bool drop_oldest_unread() {
        auto oldest = std::ranges::find_if(connections_, [](auto& entry) { return entry.second.stage == Stage::reading; });
        if (oldest == connections_.end()) return false;
        close_connection(oldest->first);
        return true;
    }

    void serve(uint64_t id, Connection& connection, Time now) {
        if (connection.stage == Stage::reading) return read_request(id, connection, now);
        if (connection.stage == Stage::answering) return write_answer(id, connection, now);
        if (connection.stage == Stage::draining) return drain(id, connection);
    }

    void read_request(uint64_t id, Connection& connection, Time now) {
        char chunk[4096];
        ssize_t n = ::recv(connection.fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n < 0) return close_connection(id);
        const size_t old_size = connection.in.size();
        connection.in.append(chunk, static_cast<size_t>(n));
        // Earlier chunks held no newline, so only the new bytes are searched. With "qu" stored and
        // "it\nxx" arriving, the search starts at 2, finds 4 and leaves "quit".
        const size_t cut = connection.in.find('\n', old_size);
        if (cut != std::string::npos) connection.in.resize(cut);
        // Measured after the cut, so bytes behind the newline do not count against the limit.
        if (connection.in.size() > kMaxInstanceRequest)
            return answer(id, connection, std::string("error\n") + kRequestTooLongText, now);
        // The line ends at a newline, or where the client stops sending.
        if (cut == std::string::npos && n > 0) return;
        connection.stage = Stage::queued;
        queued_.push_back(id);
    }

    // Tries to write at once instead of waiting for poll. That may close and erase the connection,
    // so callers must not touch their reference afterwards.
    void answer(uint64_t id, Connection& connection, std::string text, Time now) {
        connection.stage = Stage::answering;
        connection.out = std::move(text);
        connection.sent = 0;
        connection.deadline = now + limits_.request_deadline;
        write_answer(id, connection, now);
    }

    void write_answer(uint64_t id, Connection& connection, Time now) {
        while (connection.sent < connection.out.size()) {
            // Without this flag, writing to a client that has gone would raise SIGPIPE, which ends
            // the process by default.
            ssize_t n = ::send(connection.fd, connection.out.data() + connection.sent,
                               connection.out.size() - connection.sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            // The socket is full: the stage stays at answering, and the next POLLOUT goes on from
            // sent.
            if (n < 0 && errno == EAGAIN) return;
            if (n <= 0) return close_connection(id);
            connection.sent += static_cast<size_t>(n);
        }
        // Closing with unread input would reset the connection, and the client would read a reset, not the end.
        ::shutdown(connection.fd, SHUT_WR);
        connection.stage = Stage::draining;
        connection.deadline = now + limits_.request_deadline;
        // Swapping gives the memory back right away; clear would keep it for the whole drain.
        std::string().swap(connection.out);
    }

    void drain(uint64_t id, Connection& connection) {
        char chunk[4096];
        ssize_t n = ::recv(connection.fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        // Whatever the client still sends is thrown away until it closes its end or the drain
        // deadline passes.
        if (n <= 0) close_connection(id);
    }

    // Erasing ends the life of any reference to this connection, so callers return or move on
    // straight after.
    void close_connection(uint64_t id) {
        auto found = connections_.find(id);
        if (found == connections_.end()) return;
        ::close(found->second.fd);
        connections_.erase(found);
    }

    int listen_fd_;
    UnixServerLimits limits_;
    std::shared_ptr<NotifyPipe> notify_;
    std::shared_ptr<InstanceServing> serving_;
    // Ordered by arrival, oldest first.
    std::map<uint64_t, Connection> connections_;
    std::deque<uint64_t> queued_;
    int running_ = 0;
    uint64_t next_id_ = 1;
    Time accept_paused_until_{};
    std::optional<Time> stop_by_;
};

}  // namespace

Result<std::unique_ptr<UnixInstanceServer>> UnixInstanceServer::start(int listen_fd, UnixServerLimits limits,
                                                                      InstanceHandler handler) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return fail(errno_text("pipe"));
    auto notify = std::make_shared<NotifyPipe>(ends[0], ends[1]);
    auto serving = std::make_shared<InstanceServing>(std::move(handler), [notify] { notify->notify(); });
    std::unique_ptr<UnixInstanceServer> server(new UnixInstanceServer());
    // Set before the thread is started, because the destructor calls stop through it even when the
    // thread could not be created.
    server->serving_ = serving;
    try {
        server->loop_ = std::thread(
            [listen_fd, limits, notify, serving] { ServeLoop(listen_fd, limits, notify, serving).run(); });
    } catch (const std::system_error& error) {
        return fail(error.what());
    }
    return server;
}

// The join waits until the loop has sent its last answers or its stop time has passed. Only then
// may the caller close the listening socket.
UnixInstanceServer::~UnixInstanceServer() {
    serving_->stop();
    if (loop_.joinable()) loop_.join();
}

}  // namespace veltrox
