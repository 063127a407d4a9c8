// The overlay's button glyphs: 16 × 16 line drawings in the current text colour.
import type { PanelGlyph } from "./annotate/options_panel";
import type { Tool } from "./annotate/model";
import type { ToolbarAction } from "./actions/toolbar_layout";

export type GlyphName = PanelGlyph | ToolbarAction | Tool | "palette";

const SVG = "http://www.w3.org/2000/svg";

/** Path data on a 16 × 16 grid; `fill` marks shapes painted solid rather than outlined. */
const PATHS: Record<GlyphName, { d: string; fill?: boolean; dashed?: boolean }> = {
  square: { d: "M2.5 2.5h11v11h-11z" },
  rect: { d: "M2.5 2.5h11v11h-11z" },
  circle: { d: "M8 2.5a5.5 5.5 0 1 0 0 11a5.5 5.5 0 1 0 0-11z" },
  ellipse: { d: "M8 2.5a5.5 5.5 0 1 0 0 11a5.5 5.5 0 1 0 0-11z" },
  line: { d: "M2 8h12" },
  arrow: { d: "M3 13L13 3M7 3h6v6" },
  grid: { d: "M2.5 2.5h11v11h-11zM6.2 2.5v11M9.8 2.5v11M2.5 6.2h11M2.5 9.8h11" },
  mosaic: { d: "M2.5 2.5h11v11h-11zM6.2 2.5v11M9.8 2.5v11M2.5 6.2h11M2.5 9.8h11" },
  droplet: { d: "M8 2C8 2 3.5 7.2 3.5 10a4.5 4.5 0 0 0 9 0C12.5 7.2 8 2 8 2z" },
  blur: { d: "M8 2C8 2 3.5 7.2 3.5 10a4.5 4.5 0 0 0 9 0C12.5 7.2 8 2 8 2z" },
  brush: { d: "M13.5 2.5L7 9M7 9c-2 0-3 1-3 2.5S3 14 2 14c2.5 0 5 0 5-2.5z" },
  dashedSquare: { d: "M2.5 2.5h11v11h-11z", dashed: true },
  pen: { d: "M11 2.5l2.5 2.5L5.5 13H3v-2.5zM9.5 4l2.5 2.5" },
  marker: { d: "M10 2.5l3.5 3.5L8 11.5H4.5V8zM4.5 11.5L2.5 13.5h5" },
  text: { d: "M3 3h10M8 3v10M6 13h4" },
  eraser: { d: "M9.5 2.5l4 4L7 13H4.5l-2-2zM6 6l4 4M7 13h7" },
  undo: { d: "M5 3L2 6l3 3M2 6h7.5a4 4 0 0 1 0 8H6" },
  redo: { d: "M11 3l3 3l-3 3M14 6H6.5a4 4 0 0 0 0 8H10" },
  close: { d: "M3.5 3.5l9 9M12.5 3.5l-9 9" },
  scrollCapture: { d: "M4 3.5l4 4l4-4M4 8.5l4 4l4-4" },
  recognizeText: { d: "M2 5V2h3M11 2h3v3M14 11v3h-3M5 14H2v-3M5 6h6M8 6v5" },
  scanQr: { d: "M2.5 2.5h4v4h-4zM9.5 2.5h4v4h-4zM2.5 9.5h4v4h-4zM9.5 9.5h1.5v1.5h-1.5zM12 12h1.5v1.5H12z" },
  pin_image: { d: "M6 2h4M7 2v4L4.5 8.5h7L9 6V2M8 8.5V14" },
  save_image: { d: "M2.5 2.5h9l2 2v9h-11zM5 2.5v3.5h5V2.5M5 13.5V9.5h6v4" },
  copy_image: { d: "M5.5 5.5h8v8h-8zM10.5 5.5v-3h-8v8h3" },
  quick_save_image: { d: "M2.5 2.5h9l2 2v9h-11zM5 2.5v3.5h5V2.5M5 13.5V9.5h6v4" },
  palette: {
    d: "M8 2a6 6 0 0 0 0 12c1 0 1.5-.6 1.5-1.3c0-.9-.8-1.2-.8-2c0-.7.6-1.2 1.3-1.2H12a2 2 0 0 0 2-2C14 4.5 11.3 2 8 2zM5 7.5h.01M6.5 4.8h.01M9.5 4.8h.01M11.2 7h.01",
  },
};

export function glyph(name: GlyphName, size = 16): SVGSVGElement {
  const spec = PATHS[name];
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("width", String(size));
  svg.setAttribute("height", String(size));
  svg.setAttribute("aria-hidden", "true");
  const path = document.createElementNS(SVG, "path");
  path.setAttribute("d", spec.d);
  path.setAttribute("fill", spec.fill ? "currentColor" : "none");
  path.setAttribute("stroke", "currentColor");
  path.setAttribute("stroke-width", "1.4");
  path.setAttribute("stroke-linecap", "round");
  path.setAttribute("stroke-linejoin", "round");
  if (spec.dashed) path.setAttribute("stroke-dasharray", "2 1.6");
  svg.append(path);
  return svg;
}
