#include "launch/run_veltrox.h"

int main(int argc, char** argv) { return veltrox::run_veltrox(argc, argv); }
