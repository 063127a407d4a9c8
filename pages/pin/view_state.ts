// What only the pin page keeps: quarter turns, mirroring and opacity. Size and place belong to the window.

export interface PinViewState {
  /** Clockwise quarter turns, 0 to 3. */
  readonly turns: number;
  /** Mirrored left–right on screen. */
  readonly flipH: boolean;
  /** Mirrored top–bottom on screen. */
  readonly flipV: boolean;
  /** 0.1 to 1 in steps of 0.01. */
  readonly opacity: number;
}

export const INITIAL_VIEW: PinViewState = { turns: 0, flipH: false, flipV: false, opacity: 1 };

const MIN_OPACITY = 0.1;

/** Rounded to hundredths first, so a tiny wheel step changes nothing. */
export function changeOpacity(view: PinViewState, delta: number): PinViewState {
  const rounded = Math.round((view.opacity + delta) * 100) / 100;
  return { ...view, opacity: Math.min(1, Math.max(MIN_OPACITY, rounded)) };
}

/** A quarter turn: 1 clockwise, −1 counter-clockwise. */
export function turn(view: PinViewState, by: 1 | -1): PinViewState {
  return { ...view, turns: (view.turns + by + 4) % 4 };
}

export const sidewaysTurned = (view: PinViewState): boolean => view.turns % 2 === 1;
