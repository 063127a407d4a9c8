#pragma once
#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/instance_channel.h"

namespace veltrox {

// A lock file claims the instance; a Unix socket beside it, owner-only and with
// the peer's uid checked, carries one-line requests.
class UnixInstanceChannel final : public InstanceChannel {
public:
    UnixInstanceChannel();
    ~UnixInstanceChannel() override;

    Result<bool> claim() override;
    Status serve(std::function<Result<std::string>(const std::string& request)> handler) override;
    Result<std::string> send(const std::string& request) override;

    static constexpr const char* kNotRunningText = "veltrox is not running";

private:
    void accept_loop();

    Result<std::filesystem::path> dir_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    std::atomic<bool> stopping_{false};
    std::function<Result<std::string>(const std::string&)> handler_;
    std::thread server_;
};

}  // namespace veltrox
