#pragma once

// Resource ids the executable's resource scripts and the code that loads them share.
// Also included by windres, so only preprocessor definitions here.
#define VELTROX_APP_ICON 1
#define VELTROX_MANIFEST 1
