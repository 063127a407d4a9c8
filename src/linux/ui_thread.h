#pragma once
#include <functional>
#include <future>
#include <thread>
#include <type_traits>

#include <glib.h>

namespace veltrox {

// The GTK main thread. Work asked from another thread is posted and awaited;
// work asked on the UI thread itself runs directly, so nothing deadlocks.
class UiThread {
public:
    UiThread() : id_(std::this_thread::get_id()) {}

    bool is_current() const { return std::this_thread::get_id() == id_; }

    void post(std::function<void()> job) const {
        auto* boxed = new std::function<void()>(std::move(job));
        // Always queued, even from the UI thread, so a post never re-enters its caller.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    template <typename Fn>
    auto call(Fn&& fn) const -> std::invoke_result_t<Fn> {
        using R = std::invoke_result_t<Fn>;
        if (is_current()) return fn();
        std::packaged_task<R()> task(std::forward<Fn>(fn));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

private:
    std::thread::id id_;
};

}  // namespace veltrox
