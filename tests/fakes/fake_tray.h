#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace veltrox {

// The icon as a record of its menu; `choose` is a click on an entry.
class FakeTray final : public Tray {
public:
    std::string create_error;  // set: the icon cannot be made

    Status create(const std::vector<TrayItem>& menu, std::function<void(const std::string&)> on_select) override {
        if (!create_error.empty()) return fail(create_error);
        std::lock_guard<std::mutex> held(mutex_);
        created_ = true;
        menu_ = menu;
        on_select_ = std::move(on_select);
        return {};
    }
    Status set_menu(const std::vector<TrayItem>& menu) override {
        std::lock_guard<std::mutex> held(mutex_);
        if (created_) menu_ = menu;
        changed_.notify_all();
        return {};
    }

    bool created() {
        std::lock_guard<std::mutex> held(mutex_);
        return created_;
    }
    std::vector<TrayItem> menu() {
        std::lock_guard<std::mutex> held(mutex_);
        return menu_;
    }
    // Waits up to five seconds for the menu to satisfy `ready`.
    bool wait_for_menu(const std::function<bool(const std::vector<TrayItem>&)>& ready) {
        std::unique_lock<std::mutex> held(mutex_);
        return changed_.wait_for(held, std::chrono::seconds(5), [&] { return ready(menu_); });
    }
    void choose(const std::string& item_id) { on_select_(item_id); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool created_ = false;
    std::vector<TrayItem> menu_;
    std::function<void(const std::string&)> on_select_;
};

}  // namespace veltrox
