// One painting routine for the overlay and the export, so the saved picture is what the user saw.
import type { Point, Rect } from "../geometry";
import type { Annotation, TextRecord } from "../annotate/model";
import { boundingBox } from "../annotate/hit_testing";
import { font, type Palette } from "../../shared/look";
import { arrowHead, arrowShaft, boxIndicator, spanOf, textIndicator, textLines } from "./shape_geometry";
import type { Picture, Surface2D } from "./drawing_surface";
import type { FilterSources } from "./effect_cache";

function trace(ctx: Surface2D, points: readonly Point[]): void {
  ctx.beginPath();
  ctx.moveTo(points[0].x, points[0].y);
  for (const p of points.slice(1)) ctx.lineTo(p.x, p.y);
}

/** A pen stroke in the current paint: a disc for one point, an open path for more. */
function brush(ctx: Surface2D, points: readonly Point[], width: number): void {
  if (points.length === 0) return;
  if (points.length === 1) {
    ctx.beginPath();
    ctx.arc(points[0].x, points[0].y, width / 2, 0, 2 * Math.PI);
    ctx.fill();
    return;
  }
  trace(ctx, points);
  ctx.stroke();
}

function fillSpan(ctx: Surface2D, points: readonly Point[]): void {
  const r = spanOf(points[0], points[points.length - 1]);
  ctx.beginPath();
  ctx.rect(r.x, r.y, r.w, r.h);
  ctx.fill();
}

/** Image patterns start at the image origin, so every stroke shows the pixels lying under it. */
function usePicture(ctx: Surface2D, picture: Picture | null): boolean {
  const pattern = picture ? ctx.createPattern(picture, "no-repeat") : null;
  if (!pattern) return false;
  ctx.strokeStyle = pattern;
  ctx.fillStyle = pattern;
  return true;
}

function paintArrow(ctx: Surface2D, points: readonly Point[], width: number): void {
  if (points.length < 2) return;
  const shaft = arrowShaft(points, width);
  const end = shaft[shaft.length - 1];
  const before = shaft[shaft.length - 2];
  // A segment without a shaft would otherwise leave a round cap poking out of the head.
  const path = end.x === before.x && end.y === before.y ? shaft.slice(0, -1) : shaft;
  if (path.length >= 2) {
    trace(ctx, path);
    ctx.stroke();
  }
  const head = arrowHead(points[points.length - 2], points[points.length - 1], width);
  ctx.beginPath();
  ctx.moveTo(head.tip.x, head.tip.y);
  ctx.lineTo(head.corners[0].x, head.corners[0].y);
  ctx.lineTo(head.corners[1].x, head.corners[1].y);
  ctx.closePath();
  ctx.fill();
}

function paintText(ctx: Surface2D, text: TextRecord): void {
  ctx.translate(text.at.x, text.at.y);
  ctx.rotate(text.angle);
  ctx.font = font(text.size);
  ctx.textBaseline = "top";
  for (const line of textLines(text.text, text.size)) ctx.fillText(line.text, 0, line.y);
}

function paintBody(ctx: Surface2D, record: Annotation, sources: FilterSources): void {
  const width = record.style.width;
  switch (record.kind) {
    case "rect": {
      const r = spanOf(record.a, record.b);
      ctx.beginPath();
      ctx.rect(r.x, r.y, r.w, r.h);
      ctx.stroke();
      return;
    }
    case "ellipse": {
      const r = spanOf(record.a, record.b);
      ctx.beginPath();
      ctx.ellipse(r.x + r.w / 2, r.y + r.h / 2, r.w / 2, r.h / 2, 0, 0, 2 * Math.PI);
      ctx.stroke();
      return;
    }
    case "line":
      if (record.points.length === 0) return;
      trace(ctx, record.points);
      ctx.stroke();
      return;
    case "arrow":
      paintArrow(ctx, record.points, width);
      return;
    case "pen":
      brush(ctx, record.points, width);
      return;
    case "eraser":
      if (usePicture(ctx, sources.unannotated)) brush(ctx, record.points, width);
      return;
    case "marker":
    case "mosaic":
    case "blur":
      if (record.kind === "marker") {
        ctx.globalAlpha *= 0.4;
        ctx.lineCap = "butt";
      } else if (!usePicture(ctx, record.kind === "mosaic" ? sources.mosaic(width) : sources.blur(width))) {
        return;
      }
      if (record.fill && record.points.length > 0) fillSpan(ctx, record.points);
      else brush(ctx, record.points, width);
      return;
    case "text":
      paintText(ctx, record);
      return;
  }
}

/** Paints one record in image pixels without leaking its settings to the next. */
export function paintRecord(ctx: Surface2D, record: Annotation, sources: FilterSources): void {
  ctx.save();
  try {
    ctx.strokeStyle = record.style.color;
    ctx.fillStyle = record.style.color;
    ctx.lineWidth = record.style.width;
    ctx.lineJoin = "round";
    ctx.lineCap = "round";
    paintBody(ctx, record, sources);
  } finally {
    ctx.restore();
  }
}

export interface PaintOptions {
  /** Image pixels; the overlay clips to the selection box, the export to nothing. */
  clip?: Rect;
}

/** The caller sets the transform from image pixels to the surface's pixels. */
export function paintAnnotations(ctx: Surface2D, records: readonly Annotation[], sources: FilterSources, options: PaintOptions = {}): void {
  ctx.save();
  try {
    if (options.clip) {
      ctx.beginPath();
      ctx.rect(options.clip.x, options.clip.y, options.clip.w, options.clip.h);
      ctx.clip();
    }
    for (const record of records) paintRecord(ctx, record, sources);
  } finally {
    ctx.restore();
  }
}

const DASH = [4, 3];
const HANDLE_RADIUS = 4;

/** Drawn in view pixels, after the selection outline and only while no tool is active. */
export function paintSelectionIndicator(ctx: Surface2D, record: Annotation, scale: number, look: Pick<Palette, "primary" | "background">): void {
  ctx.save();
  try {
    ctx.strokeStyle = look.primary;
    ctx.fillStyle = look.background;
    ctx.lineWidth = 1;
    ctx.setLineDash(DASH);
    if (record.kind !== "text") {
      const r = boxIndicator(boundingBox(record), scale);
      ctx.strokeRect(r.x, r.y, r.w, r.h);
      return;
    }
    const ind = textIndicator(record, scale);
    trace(ctx, ind.corners);
    ctx.closePath();
    ctx.moveTo(ind.topMiddle.x, ind.topMiddle.y);
    ctx.lineTo(ind.handle.x, ind.handle.y);
    ctx.stroke();
    ctx.setLineDash([]);
    for (const { fill, outline } of ind.squares) {
      ctx.fillRect(fill.x, fill.y, fill.w, fill.h);
      ctx.strokeRect(outline.x, outline.y, outline.w, outline.h);
    }
    ctx.beginPath();
    ctx.arc(ind.handle.x, ind.handle.y, HANDLE_RADIUS, 0, 2 * Math.PI);
    ctx.fill();
    ctx.stroke();
  } finally {
    ctx.restore();
  }
}
