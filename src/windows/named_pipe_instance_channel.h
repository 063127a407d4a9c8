#pragma once
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/instance_channel.h"
#include "platform/instance_request_line.h"
#include "windows/named_pipe_instance_server.h"
#include "windows/win32_handle.h"
#include "windows/win32_user_sid.h"

namespace veltrox {

struct NamedPipeInstanceOptions {
    // Empty: one per session and user, \\.\pipe\veltrox-<session>-<user SID>.
    std::wstring pipe_name;
    // For the whole request line, however slowly it trickles in.
    std::chrono::milliseconds request_deadline{kInstanceRequestWait};
    // For the client's connect, send and answer together; it travels with the request.
    std::chrono::milliseconds answer_deadline{kInstanceAnswerWait};
    // Connections open at once; a flood beyond it pushes out its own oldest silent members.
    int max_connections = 256;
    // Requests handled at once.
    int max_running = 16;
};

// A named object of the session claims the instance; a pipe that only our user may open or add
// instances to carries one-line requests, from local clients checked to run as our user. One
// thread serves every connection, so no client can hold up another, and a request runs only
// while its client still waits for the answer.
class NamedPipeInstanceChannel final : public InstanceChannel {
public:
    explicit NamedPipeInstanceChannel(NamedPipeInstanceOptions options = {});
    ~NamedPipeInstanceChannel() override;

    Result<bool> claim() override;
    Status serve(std::function<Result<std::string>(const std::string& request)> handler) override;
    Result<std::string> send(const std::string& request) override;

    static constexpr const char* kForeignPipeText = "the instance pipe belongs to another user";
    static constexpr const char* kForeignClaimText = "the instance claim belongs to another user";

private:
    HANDLE create_instance();

    NamedPipeInstanceOptions options_;
    Result<SidBytes> user_;
    std::wstring name_;
    // The owner-only security descriptor every instance is made with, in self-relative form.
    Result<std::vector<unsigned char>> security_;
    OwnedHandle claim_;
    std::unique_ptr<NamedPipeInstanceServer> server_;
};

}  // namespace veltrox
