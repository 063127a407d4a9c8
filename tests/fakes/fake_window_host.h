/*
 * Keeps windows as plain map entries, so what was asked of the host can be read back as data.
 * Operations on one window mostly go through with, which locks, finds the label and runs a small
 * lambda on the entry; those a test can make fail go through changing, which consults refused
 * first. One mutex guards these lookups and the event list, and it is not recursive, so a lambda
 * run under it must not call back into the host. The records are public: tests fill them to steer
 * answers and read them to check results.
 */
#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_host.h"

namespace veltrox {

// Windows as records: what the core asked for, checkable without a display.
class FakeWindowHost final : public WindowHost {
public:
    struct FakeWindow {
        std::string query;
        WindowAttributes attributes;
        bool visible = false;
        bool resting = false;
        bool focused = false;
        bool ignore_mouse = false;
        Point position;
        Size size;
    };

    std::map<std::string, FakeWindow> windows;
    std::vector<std::pair<std::string, Json>> events;
    std::vector<Monitor> monitor_list{{Rect{0, 0, 1920, 1080}, 1.0, "fake"}};
    CommandSink commands;
    PageEventSink page_events;
    PagesLostSink pages_lost;
    int run_exit_code = 0;
    bool quit_called = false;
    // Labels whose creation, moves, resizes and showing fail with the given text.
    std::map<std::string, std::string> refused;

    // The handlers are only stored. Nothing in this class calls them, so a page command or event
    // happens when a test invokes the public member.
    void set_page_handlers(CommandSink c, PageEventSink e) override {
        commands = std::move(c);
        page_events = std::move(e);
    }
    void set_pages_lost_handler(PagesLostSink handler) override { pages_lost = std::move(handler); }
    Status create_window(const std::string& label, const std::string& query, const WindowAttributes& a) override {
        std::lock_guard<std::mutex> held(mutex_);
        // Refusal comes before the duplicate check, so a refused label gives its own text even
        // when the window exists.
        if (auto refusal = refused.find(label); refusal != refused.end()) return fail(refusal->second);
        if (windows.contains(label)) return fail("이미 있는 창입니다: " + label);
        windows[label] = FakeWindow{query, a, false, false, false, false, {}, a.size};
        return {};
    }
    bool has_window(const std::string& label) override { return with(label, [](FakeWindow&) {}).has_value(); }
    std::vector<std::string> list_windows() override {
        std::lock_guard<std::mutex> held(mutex_);
        std::vector<std::string> labels;
        // Map order makes the list sorted by label, not by creation.
        for (auto& [label, w] : windows) labels.push_back(label);
        return labels;
    }
    // A copy taken under the lock, for tests that watch windows other threads change.
    std::optional<FakeWindow> window(const std::string& label) {
        // Stays empty for an unknown label, because with then returns before it runs the lambda.
        std::optional<FakeWindow> copy;
        (void)with(label, [&](FakeWindow& w) { copy = w; });
        return copy;
    }
    Status show(const std::string& l) override {
        // Showing also ends resting, while set_resting leaves visibility as it is.
        return changing(l, [](FakeWindow& w) { w.visible = true, w.resting = false; });
    }
    Status set_resting(const std::string& l, bool resting) override {
        return with(l, [&](FakeWindow& w) { w.resting = resting; });
    }
    Status hide(const std::string& l) override { return with(l, [](FakeWindow& w) { w.visible = false; }); }
    Status set_position(const std::string& l, Point at) override {
        return changing(l, [&](FakeWindow& w) { w.position = at; });
    }
    Status set_size(const std::string& l, Size s) override {
        return changing(l, [&](FakeWindow& w) { w.size = s; });
    }
    Result<Point> get_position(const std::string& l) override {
        Point p;
        auto found = with(l, [&](FakeWindow& w) { p = w.position; });
        if (!found) return fail(found.error());
        return p;
    }
    Result<Size> get_size(const std::string& l) override {
        Size s;
        auto found = with(l, [&](FakeWindow& w) { s = w.size; });
        if (!found) return fail(found.error());
        return s;
    }
    Result<double> scale_factor(const std::string& l) override {
        auto found = with(l, [](FakeWindow&) {});
        if (!found) return fail(found.error());
        return 1.0;
    }
    Status focus(const std::string& l) override {
        return with(l, [](FakeWindow& w) {
            // The exception leaves through with, whose lock_guard releases the mutex on the way
            // out. Focusing one window does not clear the flag on another, so several can read as
            // focused.
            if (!w.visible) throw std::logic_error("focus on a hidden window");
            w.focused = true;
        });
    }
    Status set_ignore_mouse(const std::string& l, bool ignore) override {
        return with(l, [&](FakeWindow& w) { w.ignore_mouse = ignore; });
    }
    void close(const std::string& l) override { destroy(l); }
    void destroy(const std::string& l) override {
        std::lock_guard<std::mutex> held(mutex_);
        windows.erase(l);
    }
    // While this is empty monitors succeeds; other text becomes its error.
    std::string monitors_error;
    Result<std::vector<Monitor>> monitors() override {
        if (!monitors_error.empty()) return fail(monitors_error);
        return monitor_list;
    }
    void emit(const std::string& event, const Json& payload) override {
        std::lock_guard<std::mutex> held(mutex_);
        events.emplace_back(event, payload);
    }
    // For tests that watch events from another thread.
    size_t event_count() {
        std::lock_guard<std::mutex> held(mutex_);
        return events.size();
    }
    std::vector<std::string> event_names() {
        std::lock_guard<std::mutex> held(mutex_);
        std::vector<std::string> names;
        for (auto& [name, payload] : events) names.push_back(name);
        return names;
    }
    // Runs the job at once on the caller's thread and with no lock held, so the job may use the
    // host and has finished when post returns.
    void post(std::function<void()> job) override { job(); }
    // Returns immediately; a code given to quit shows here only if quit came first.
    int run() override { return run_exit_code; }
    void quit(int exit_code) override {
        quit_called = true;
        run_exit_code = exit_code;
    }

private:
    // The lambda runs only when the label exists, and under the lock, so it should do no more than
    // read or change the entry it is given.
    template <typename Fn>
    Status with(const std::string& label, Fn&& fn) {
        std::lock_guard<std::mutex> held(mutex_);
        auto found = windows.find(label);
        if (found == windows.end()) return fail("창을 찾을 수 없습니다: " + label);
        fn(found->second);
        return {};
    }
    template <typename Fn>
    Status changing(const std::string& label, Fn&& fn) {
        {
            // This lock must end with the inner block, since with takes the same mutex again. A
            // window destroyed between the two locks is still handled, because with looks the
            // label up afresh.
            std::lock_guard<std::mutex> held(mutex_);
            if (auto refusal = refused.find(label); refusal != refused.end()) return fail(refusal->second);
        }
        return with(label, std::forward<Fn>(fn));
    }
    std::mutex mutex_;
};

}  // namespace veltrox
