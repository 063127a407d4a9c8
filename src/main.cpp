#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) { return veltrox::run_veltrox(argc, argv); }
