/*
 * Makes the POSIX conventions the ones callers of program_conventions() get.
 */
#include "platform/program_conventions.h"

namespace veltrox {

const ProgramConventions& program_conventions() { return kPosixPrograms; }

}  // namespace veltrox
