// The custom colour picker's conversions and how its controls share keys with the overlay.
import type { KeyInput } from "../../shared/key_rules";
import type { CustomColor } from "./model";

export type Rgb = CustomColor["rgb"];

/** The fully saturated, full-brightness colour of a hue in degrees. */
export function hueColor(hue: number): Rgb {
  const f = (n: number): number => {
    const k = (((n + hue / 60) % 6) + 6) % 6;
    return Math.round(255 * (1 - Math.max(0, Math.min(k, 4 - k, 1))));
  };
  return { r: f(5), g: f(3), b: f(1) };
}

/** Whole degrees; greys have none and count as 0. */
export function hueOf({ r, g, b }: Rgb): number {
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  if (d === 0) return 0;
  let h: number;
  if (max === r) h = ((g - b) / d) % 6;
  else if (max === g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  return (Math.round(h * 60) + 360) % 360;
}

export function hexText({ r, g, b }: Rgb): string {
  return `#${[r, g, b].map((v) => v.toString(16).padStart(2, "0")).join("")}`;
}

/** Three or six hex digits after one optional "#"; null for anything else. */
export function parseHex(text: string): Rgb | null {
  let digits = text.trim();
  if (digits.startsWith("#")) digits = digits.slice(1);
  if (!/^([0-9a-f]{3}|[0-9a-f]{6})$/i.test(digits)) return null;
  if (digits.length === 3) digits = [...digits].map((c) => c + c).join("");
  const value = Number.parseInt(digits, 16);
  return { r: (value >> 16) & 255, g: (value >> 8) & 255, b: value & 255 };
}

export function opacityPercent(alpha: number): number {
  return Math.round(alpha * 100);
}

/**
 * What a key pressed in one of the picker's controls does: `pass` leaves the control and goes on to the
 * overlay, `leave` only leaves the control, `keep` stays in it.
 */
export type PickerKeyRoute = "pass" | "leave" | "keep";

const PASSED_LETTERS = new Set(["s", "t", "l"]);

export function pickerKeyRoute(k: KeyInput): PickerKeyRoute {
  if (k.key === "Escape") return "pass";
  if (k.ctrl && PASSED_LETTERS.has(k.key.toLowerCase())) return "pass";
  if (k.key === "Enter") return "leave";
  return "keep";
}
