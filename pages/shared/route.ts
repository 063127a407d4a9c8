// Which view a web view shows is decided by its URL query, e.g. "?view=pin&label=pin-3".

export type ViewName = "overlay" | "pin" | "scroll" | "settings";

export interface Route {
  view: ViewName;
  label?: string;
}

const routedViews: readonly ViewName[] = ["overlay", "pin", "scroll"];

export function readRoute(search: string): Route {
  const params = new URLSearchParams(search);
  const asked = params.get("view");
  const view = routedViews.find((v) => v === asked) ?? "settings";
  if (view !== "pin") return { view };
  const label = params.get("label");
  return label ? { view, label } : { view };
}
