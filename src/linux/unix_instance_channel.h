#pragma once
#include <chrono>
#include <filesystem>
#include <memory>

#include "linux/unix_instance_server.h"
#include "platform/instance_channel.h"
#include "platform/instance_request_line.h"

namespace veltrox {

struct UnixInstanceOptions {
    // Empty: $XDG_RUNTIME_DIR, or a private folder in /tmp.
    std::filesystem::path runtime_dir;
    // For the whole request line, however slowly it trickles in.
    std::chrono::milliseconds request_deadline{kInstanceRequestWait};
    // For the client's connect, send and answer together; it travels with the request.
    std::chrono::milliseconds answer_deadline{kInstanceAnswerWait};
    // Connections open at once; a flood beyond it pushes out its own oldest silent members.
    int max_connections = 256;
    // Requests handled at once.
    int max_running = 16;
};

// A lock file claims the instance; a Unix socket beside it, owner-only and with
// the peer's uid checked, carries one-line requests. One thread reads every
// connection, so no client can hold up another, and a request runs only while
// its client still waits for the answer.
class UnixInstanceChannel final : public InstanceChannel {
public:
    explicit UnixInstanceChannel(UnixInstanceOptions options = {});
    ~UnixInstanceChannel() override;

    Result<bool> claim() override;
    Status serve(std::function<Result<std::string>(const std::string& request)> handler) override;
    Result<std::string> send(const std::string& request) override;

    static constexpr const char* kNotRunningText = kInstanceNotRunningText;
    static constexpr const char* kNoAnswerText = kInstanceNoAnswerText;

private:
    UnixInstanceOptions options_;
    Result<std::filesystem::path> dir_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    std::unique_ptr<UnixInstanceServer> server_;
};

}  // namespace veltrox
