// The custom colour picker's controls: hue, hex and opacity, kept out of the overlay's keys.
import { hexText, hueColor, hueOf, opacityPercent, parseHex, pickerKeyRoute } from "./annotate/custom_color";
import type { CustomColor } from "./annotate/model";
import { element } from "../shared/dom_element";
import { keyInput } from "../shared/key_rules";

export interface ColorPickerCommands {
  custom(): CustomColor;
  setCustom(custom: CustomColor): void;
  /** Something shown changed through these controls. */
  changed(): void;
}

export function buildColorPicker(parent: HTMLElement, start: CustomColor, c: ColorPickerCommands): HTMLDivElement {
  const picker = element("div", "overlay-picker", parent);
  const row = (name: string, control: HTMLElement, extra?: HTMLElement) => {
    const r = element("label", "overlay-picker-row", picker);
    element("span", "overlay-picker-label", r).textContent = name;
    r.append(control);
    if (extra) r.append(extra);
  };
  const range = (className: string, name: string, max: number, value: number) => {
    const input = element("input", className);
    input.type = "range";
    input.min = "0";
    input.max = String(max);
    input.value = String(value);
    input.setAttribute("aria-label", name);
    // Letting go of a slider hands the keyboard back to the overlay.
    input.addEventListener("pointerup", () => input.blur());
    return input;
  };
  const hue = range("overlay-hue", "색상", 360, hueOf(start.rgb));
  const hex = element("input", "overlay-hex");
  hex.type = "text";
  hex.maxLength = 7;
  hex.spellcheck = false;
  hex.value = hexText(start.rgb);
  hex.setAttribute("aria-label", "HEX 색");
  const alpha = range("overlay-alpha", "투명도", 100, opacityPercent(start.alpha));
  const percent = element("span", "overlay-percent");
  percent.textContent = `${opacityPercent(start.alpha)}%`;
  row("색상", hue);
  row("HEX", hex);
  row("투명도", alpha, percent);

  hue.addEventListener("input", () => {
    const rgb = hueColor(Number(hue.value));
    c.setCustom({ rgb, alpha: c.custom().alpha });
    hex.value = hexText(rgb);
    hex.classList.remove("invalid");
    c.changed();
  });
  hex.addEventListener("input", () => {
    const rgb = parseHex(hex.value);
    hex.classList.toggle("invalid", rgb === null);
    if (rgb === null) return;
    c.setCustom({ rgb, alpha: c.custom().alpha });
    c.changed();
  });
  alpha.addEventListener("input", () => {
    const value = Number(alpha.value);
    c.setCustom({ rgb: c.custom().rgb, alpha: value / 100 });
    percent.textContent = `${value}%`;
    c.changed();
  });
  picker.addEventListener("keydown", (e) => {
    const control = e.target instanceof HTMLElement ? e.target : null;
    const route = pickerKeyRoute(keyInput(e));
    if (route !== "keep") control?.blur();
    if (route === "pass") return;
    e.stopPropagation();
    if (route === "leave") e.preventDefault();
  });
  picker.addEventListener("keyup", (e) => e.stopPropagation());
  return picker;
}
