// Pointer events carry whole view pixels only, so at a scale above 1 the image pixel the page
// moved the cursor to is remembered and recognised when the cursor's own move comes back.
import { toImagePoint, type Point } from "./geometry";

export class CursorEcho {
  private target: Point | null = null;

  sent(image: Point): void {
    this.target = { ...image };
  }

  imagePoint(view: Point, scale: number): Point {
    const t = this.target;
    if (t && Math.abs(view.x - t.x / scale) < 1 && Math.abs(view.y - t.y / scale) < 1) return { ...t };
    this.target = null;
    return toImagePoint(view, scale);
  }
}
