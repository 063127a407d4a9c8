/*
 * Exports the C-named entry point, which forwards to run_veltrox.
 */
#include "launch/app_module.h"

#include "launch/run_veltrox.h"

extern "C" __attribute__((visibility("default"))) int veltrox_run_app(int argc, char** argv) {
    return veltrox::run_veltrox(argc, argv);
}
