// The magnifier's colour readout in its two notations.

export type ReadoutMode = "hex" | "rgb";

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

const hexByte = (v: number): string => v.toString(16).toUpperCase().padStart(2, "0");

export function colorText(c: Rgb, mode: ReadoutMode): string {
  if (mode === "hex") return `#${hexByte(c.r)}${hexByte(c.g)}${hexByte(c.b)}`;
  return `${c.r}, ${c.g}, ${c.b}`;
}

export function otherMode(mode: ReadoutMode): ReadoutMode {
  return mode === "hex" ? "rgb" : "hex";
}
