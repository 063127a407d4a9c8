#pragma once
#include <string>

#include "linux/gtk_window_host.h"

namespace veltrox {

// Runs an async function body in a window's page and answers its result as JSON text.
// Call it from any thread but the UI thread, whose loop must be running.
Result<std::string> evaluate_in_page(GtkWindowHost& host, const std::string& label, const std::string& function_body);

}  // namespace veltrox
