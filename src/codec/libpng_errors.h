#pragma once
#include <cstdio>

#include <png.h>

namespace veltrox {

// Handlers for a codec state with `warning` and `error` buffers, passed as libpng's error pointer.
template <typename State>
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<State*>(png_get_error_ptr(png));
    // libpng names what is wrong with a header in a warning just before its generic error.
    if (state->warning[0])
        std::snprintf(state->error, sizeof state->error, "%s: %s", message, state->warning);
    else
        std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}

template <typename State>
void on_png_warning(png_structp png, png_const_charp message) {
    auto* state = static_cast<State*>(png_get_error_ptr(png));
    std::snprintf(state->warning, sizeof state->warning, "%s", message);
}

}  // namespace veltrox
