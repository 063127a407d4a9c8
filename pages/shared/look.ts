// The pages' palette and type, for drawing on canvases; look.css declares the same values.

export interface Palette {
  background: string;
  foreground: string;
  primary: string;
  border: string;
  mutedForeground: string;
  scrim: string;
}

const SCRIM = "rgba(0, 0, 0, 0.55)";

export const LIGHT: Palette = {
  background: "#f5f7f9",
  foreground: "#1d2329",
  primary: "#1f7a8c",
  border: "#d3dae0",
  mutedForeground: "#5d6873",
  scrim: SCRIM,
};

export const DARK: Palette = {
  background: "#1b1f24",
  foreground: "#e4e8ec",
  primary: "#4fb3c4",
  border: "#38414a",
  mutedForeground: "#9aa5b1",
  scrim: SCRIM,
};

export const DARK_QUERY = "(prefers-color-scheme: dark)";

export const FONT_FAMILY = '"Noto Sans CJK KR", "Noto Sans KR", "Malgun Gothic", "Apple SD Gothic Neo", sans-serif';

export function palette(dark: boolean): Palette {
  return dark ? DARK : LIGHT;
}

export function font(px: number): string {
  return `${px}px ${FONT_FAMILY}`;
}

/** The CSS custom property that carries each role. */
export const CSS_VARIABLES: Record<keyof Palette, string> = {
  background: "--background",
  foreground: "--foreground",
  primary: "--primary",
  border: "--border",
  mutedForeground: "--muted-foreground",
  scrim: "--scrim",
};
