#include "platform/program_conventions.h"

namespace veltrox {

const ProgramConventions& program_conventions() { return kWindowsPrograms; }

}  // namespace veltrox
