#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/instance_channel.h"

namespace veltrox {

struct UnixInstanceOptions {
    // Empty: $XDG_RUNTIME_DIR, or a private folder in /tmp.
    std::filesystem::path runtime_dir;
    // For the whole request line, however slowly it trickles in.
    std::chrono::milliseconds request_deadline{2000};
    // For the client's connect, send and answer together.
    std::chrono::milliseconds answer_deadline{5000};
    // Connections served at once; more wait in the listen queue.
    int max_connections = 16;
};

// A lock file claims the instance; a Unix socket beside it, owner-only and with
// the peer's uid checked, carries one-line requests. Each connection is served on
// its own thread with a deadline, so no client can hold up another.
class UnixInstanceChannel final : public InstanceChannel {
public:
    explicit UnixInstanceChannel(UnixInstanceOptions options = {});
    ~UnixInstanceChannel() override;

    Result<bool> claim() override;
    Status serve(std::function<Result<std::string>(const std::string& request)> handler) override;
    Result<std::string> send(const std::string& request) override;

    static constexpr const char* kNotRunningText = "veltrox is not running";
    static constexpr const char* kNoAnswerText = "no answer from the running veltrox";
    static constexpr const char* kRequestTimeoutText = "request not received in time";

private:
    struct Server;

    UnixInstanceOptions options_;
    Result<std::filesystem::path> dir_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    std::shared_ptr<Server> server_;
    std::thread acceptor_;
};

}  // namespace veltrox
