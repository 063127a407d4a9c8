// The app plus commands that only end-to-end tests call; never shipped.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <numeric>

#include "core/command_args.h"
#include "launch/run_veltrox.h"

using namespace veltrox;

namespace {

// Both `test_emit` and `eval` capture `host` by reference, so it has to outlive the handlers
// registered here.
void register_test_commands(App& app, GtkWindowHost& host) {
    auto& commands = app.commands();
    commands.add("test_echo", Exec::quick, [](const Call& call) {
        auto args = decode_args<std::string, int32_t, uint32_t, bool>(call, {"text", "n", "u", "flag"});
        if (!args) return Answer::failure(args.error());
        auto& [text, n, u, flag] = *args;
        return Answer::value({{"text", text}, {"n", n}, {"u", u}, {"flag", flag}, {"label", call.label}});
    });
    commands.add("test_binary", Exec::worker, [](const Call& call) {
        auto body = raw_body(call);
        if (!body) return Answer::failure(body.error());
        auto region = (*body)->headers.find("x-region");
        // The sum is unsigned 32-bit and wraps modulo 2^32, so a caller comparing it for a large
        // body has to wrap the same way.
        uint32_t sum = std::accumulate((*body)->bytes.begin(), (*body)->bytes.end(), 0u);
        // A request without the header answers with a null region, which stays distinct from a
        // header that is present but empty.
        return Answer::value({{"size", (*body)->bytes.size()},
                              {"region", region == (*body)->headers.end() ? Json() : Json(region->second)},
                              {"sum", sum}});
    });
    commands.add("test_raw_answer", Exec::worker, [](const Call& call) {
        auto args = decode_args<uint32_t, bool>(call, {"size", "plain"});
        if (!args) return Answer::failure(args.error());
        auto [size, plain] = *args;
        // Kept per size so that repeated calls time the transport, not the filling,
        // as get_capture answers from a payload already in memory.
        static std::mutex cache_lock;
        static std::map<uint32_t, std::shared_ptr<const Bytes>> cache;
        std::shared_ptr<const Bytes> bytes;
        {
            // Held through lookup and filling, so two calls for the same new size cannot both
            // build it or change the map at once. The copied pointer then keeps the bytes alive
            // outside the lock.
            std::lock_guard<std::mutex> held(cache_lock);
            auto& cached = cache[size];
            if (!cached) {
                Bytes pattern(size);
                // Byte i is i modulo 251, so a size of 253 ends in 250, 0, 1. The period does not
                // divide powers of two, so a block shifted by 256 or 4096 bytes shows up as a
                // mismatch.
                for (uint32_t i = 0; i < size; ++i) pattern[i] = static_cast<uint8_t>(i % 251);
                cached = std::make_shared<const Bytes>(std::move(pattern));
            }
            bytes = cached;
        }
        Answer answer = Answer::raw(std::move(bytes));
        // `plain` true forbids shared memory for this answer, letting a test send the same bytes
        // with and without it.
        answer.allow_shared_memory = !plain;
        return answer;
    });
    commands.add("test_emit", Exec::quick, [&host](const Call& call) {
        auto args = decode_args<std::string>(call, {"name"});
        if (!args) return Answer::failure(args.error());
        const Json& input = std::get<Json>(call.input);
        // The payload is optional: when the input object lacks it, the event goes out with null.
        host.emit(std::get<0>(*args), input.value("payload", Json()));
        return Answer::null();
    });
    app.add_instance_request("eval", [&host](const std::string& rest) -> Result<std::string> {
        // Only the first space separates, so the body keeps its own: "main return 1 + 1" gives
        // label "main" and body "return 1 + 1". Without a space the usage text comes back as the
        // failure.
        auto space = rest.find(' ');
        if (space == std::string::npos) return fail("usage: eval <label> <function body>");
        return host.evaluate_in_page(rest.substr(0, space), rest.substr(space + 1));
    });
}

// The real runner with every time limit cut to the test's, so a hanging program meets it soon.
class CappedRunner final : public ProcessRunner {
public:
    CappedRunner(std::unique_ptr<ProcessRunner> inner, std::chrono::milliseconds cap)
        : inner_(std::move(inner)), cap_(cap) {}
    std::optional<std::string> environment_variable(const std::string& name) override {
        return inner_->environment_variable(name);
    }
    bool is_regular_file(const std::filesystem::path& path) override { return inner_->is_regular_file(path); }
    ProcessRun run(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::string& stdin_bytes,
                   const std::vector<std::pair<std::string, std::string>>& environment_defaults,
                   std::chrono::milliseconds time_limit) override {
        // The cap only shortens: with a cap of 2000 ms, a limit of 30000 becomes 2000 while one of
        // 500 stays 500.
        return inner_->run(program, args, stdin_bytes, environment_defaults, std::min(time_limit, cap_));
    }

private:
    std::unique_ptr<ProcessRunner> inner_;
    std::chrono::milliseconds cap_;
};

void cap_time_limits(Platform& platform) {
    const char* cap = std::getenv("VELTROX_E2E_TIME_LIMIT_MS");
    // Leaves the platform as it is when the variable is unset or there is no runner to wrap.
    if (!cap || !platform.process_runner) return;
    // The old runner is moved into the wrapper before the assignment replaces the pointer, so the
    // wrapper owns it from then on.
    platform.process_runner =
        std::make_unique<CappedRunner>(std::move(platform.process_runner), std::chrono::milliseconds(std::atol(cap)));
}

}  // namespace

int main(int argc, char** argv) { return run_veltrox(argc, argv, register_test_commands, cap_time_limits); }
