// The app plus commands that only end-to-end tests call; never shipped.
#include <map>
#include <mutex>
#include <numeric>

#include "core/command_args.h"
#include "launch/run_veltrox.h"
#include "support/page_evaluation.h"

using namespace veltrox;

namespace {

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
        uint32_t sum = std::accumulate((*body)->bytes.begin(), (*body)->bytes.end(), 0u);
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
            std::lock_guard<std::mutex> held(cache_lock);
            auto& cached = cache[size];
            if (!cached) {
                Bytes pattern(size);
                for (uint32_t i = 0; i < size; ++i) pattern[i] = static_cast<uint8_t>(i % 251);
                cached = std::make_shared<const Bytes>(std::move(pattern));
            }
            bytes = cached;
        }
        Answer answer = Answer::raw(std::move(bytes));
        answer.allow_shared_memory = !plain;
        return answer;
    });
    commands.add("test_emit", Exec::quick, [&host](const Call& call) {
        auto args = decode_args<std::string>(call, {"name"});
        if (!args) return Answer::failure(args.error());
        const Json& input = std::get<Json>(call.input);
        host.emit(std::get<0>(*args), input.value("payload", Json()));
        return Answer::null();
    });
    app.add_instance_request("eval", [&host](const std::string& rest) -> Result<std::string> {
        auto space = rest.find(' ');
        if (space == std::string::npos) return fail("usage: eval <label> <function body>");
        return evaluate_in_page(host, rest.substr(0, space), rest.substr(space + 1));
    });
}

}  // namespace

int main(int argc, char** argv) { return run_veltrox(argc, argv, register_test_commands); }
