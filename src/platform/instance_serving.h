#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/instance_channel.h"

namespace veltrox {

// What a backend's serving loop shares with the threads running its handler, which may outlive the loop.
class InstanceServing {
public:
    using Answer = std::pair<uint64_t, std::string>;

    // `wake` gets the loop to call take(); it may be called from any thread.
    InstanceServing(InstanceHandler handler, std::function<void()> wake)
        : handler_(std::move(handler)), wake_(std::move(wake)) {}

    // The handler runs on a thread of its own, and its answer ("ok\n…" or "error\n…") for request `id`
    // comes back through take(); false when no thread could be started.
    static bool run(const std::shared_ptr<InstanceServing>& self, uint64_t id, std::string request) {
        try {
            std::thread([self, id, request = std::move(request)] {
                auto result = self->handler_(request);
                self->post(id, result ? "ok\n" + *result : "error\n" + result.error());
            }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    void stop() {
        {
            std::lock_guard held(lock_);
            stopping_ = true;
        }
        wake_();
    }

    // The answers made since the last call; true once the loop is to stop.
    bool take(std::vector<Answer>& answers) {
        std::lock_guard held(lock_);
        answers.swap(answers_);
        return stopping_;
    }

private:
    void post(uint64_t id, std::string text) {
        {
            std::lock_guard held(lock_);
            answers_.emplace_back(id, std::move(text));
        }
        wake_();
    }

    InstanceHandler handler_;
    std::function<void()> wake_;
    std::mutex lock_;
    std::vector<Answer> answers_;
    bool stopping_ = false;
};

}  // namespace veltrox
