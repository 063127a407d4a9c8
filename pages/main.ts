import { installIpcGlobals } from "./shared/ipc";
import { readRoute } from "./shared/route";
import { mount as mountOverlay } from "./overlay/overlay_view";
import { mount as mountPin } from "./pin/pin_view";
import { mount as mountScroll } from "./scroll/scroll_view";
import { mount as mountSettings } from "./settings/settings_view";

// Before anything else: the core and the extension may call in at any time.
installIpcGlobals(window);

const route = readRoute(location.search);
document.body.classList.add(`view-${route.view}`);

const root = document.getElementById("app") ?? document.body.appendChild(document.createElement("div"));
root.id = "app";

switch (route.view) {
  case "overlay":
    mountOverlay(root);
    break;
  case "pin":
    mountPin(root, route.label);
    break;
  case "scroll":
    mountScroll(root);
    break;
  case "settings":
    mountSettings(root);
    break;
}
