#pragma once

// Resource ids the executable's resource scripts and the code that loads them share.
// Also included by windres, so only preprocessor definitions here.
#define VELTROX_APP_ICON 1
#define VELTROX_MANIFEST 1
// The bundled page document, as RCDATA: what the app's scheme serves by name.
#define VELTROX_PAGE_INDEX_HTML 101
#define VELTROX_PAGE_APP_JS 102
#define VELTROX_PAGE_APP_CSS 103
