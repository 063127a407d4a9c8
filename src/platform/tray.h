#pragma once
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace veltrox {

struct TrayItem {
    std::string id;
    std::string text;
    bool checkable = false;
    bool checked = false;
    bool separator = false;
};

// Notification-area icon with a menu of plain and check items.
class Tray {
public:
    virtual ~Tray() = default;
    virtual Status show(const std::string& id, const std::vector<TrayItem>& menu,
                        std::function<void(const std::string& item_id)> on_select) = 0;
    virtual void set_checked(const std::string& item_id, bool checked) = 0;
};

}  // namespace veltrox
