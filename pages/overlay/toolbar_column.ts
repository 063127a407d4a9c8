// The toolbar, the tool options panel and the custom colour picker: one column that follows the box.
import { columnPlacement, groupActive, actionEnabled, toolbarItems, type ToolbarAction } from "./actions/toolbar_layout";
import type { CustomColor, Tool } from "./annotate/model";
import { panelItems, type PanelItem, type PanelState } from "./annotate/options_panel";
import { buildColorPicker } from "./color_picker";
import { element } from "../shared/dom_element";
import { glyph } from "./glyphs";

import type { ColumnCommands, ColumnModel } from "./toolbar_model";

function button(className: string, tooltip: string, label: string, onClick: () => void): HTMLButtonElement {
  const b = element("button", className);
  b.type = "button";
  b.tabIndex = -1;
  b.setAttribute("aria-label", label);
  element("span", "overlay-tip", b).textContent = tooltip;
  b.addEventListener("click", onClick);
  return b;
}

function separator(parent: HTMLElement): void {
  element("span", "overlay-separator", parent).setAttribute("role", "separator");
}

export class ToolbarColumn {
  readonly element: HTMLDivElement;
  private readonly toolbar: HTMLDivElement;
  private readonly panel: HTMLDivElement;
  private picker: HTMLDivElement | null = null;
  private readonly groups: { tools: readonly Tool[]; el: HTMLButtonElement }[] = [];
  private readonly actions: { action: ToolbarAction; el: HTMLButtonElement }[] = [];
  private panelKey = "";
  private placed = "";
  private shownModel = "";

  constructor(parent: HTMLElement, private readonly commands: ColumnCommands) {
    this.element = element("div", "overlay-column", parent);
    this.element.hidden = true;
    this.toolbar = element("div", "overlay-toolbar", this.element);
    this.toolbar.setAttribute("role", "toolbar");
    this.panel = element("div", "overlay-options", this.element);
    this.panel.hidden = true;
    for (const item of toolbarItems()) {
      if (item.kind === "separator") {
        separator(this.toolbar);
      } else if (item.kind === "tools") {
        const el = button("overlay-button", item.tooltip, item.tooltip, () => this.run(() => commands.chooseGroup(item.tools)));
        el.prepend(glyph(item.tools[0]));
        this.toolbar.append(el);
        this.groups.push({ tools: item.tools, el });
      } else {
        const el = button("overlay-button", item.tooltip, item.tooltip, () => this.run(() => commands.action(item.action)));
        el.prepend(glyph(item.action));
        this.toolbar.append(el);
        this.actions.push({ action: item.action, el });
      }
    }
    // Presses here are for the column alone; buttons never take the keyboard from the overlay.
    this.element.addEventListener("pointerdown", (e) => {
      e.stopPropagation();
      commands.pressed();
    });
    this.element.addEventListener("mousedown", (e) => {
      if (!(e.target instanceof HTMLInputElement)) e.preventDefault();
    });
    this.element.addEventListener("dblclick", (e) => e.stopPropagation());
    this.element.addEventListener("contextmenu", (e) => {
      e.preventDefault();
      e.stopPropagation();
    });
    this.element.addEventListener("wheel", (e) => e.stopPropagation());
  }

  update(model: ColumnModel): void {
    // Placing the column reads its size, which costs a layout: not on every frame of a stroke.
    const modelKey = JSON.stringify(model);
    if (modelKey === this.shownModel) return;
    this.shownModel = modelKey;
    const column = this.element;
    if (!model.shown || model.box === null) {
      column.hidden = true;
      this.placed = "";
      return;
    }
    column.hidden = false;
    for (const { tools, el } of this.groups) el.classList.toggle("active", groupActive(tools, model.tool));
    for (const { action, el } of this.actions) {
      const enabled = actionEnabled(action, model);
      el.classList.toggle("disabled", !enabled);
      el.setAttribute("aria-disabled", String(!enabled));
    }
    this.updatePanel(model.panel);
    this.updatePicker(model.picker);
    const size = { w: column.offsetWidth, h: column.offsetHeight };
    const at = columnPlacement({ box: model.box, scale: model.scale, column: size, client: model.client });
    const key = `${at.x},${at.y}`;
    if (key !== this.placed) {
      column.style.transform = `translate(${at.x}px, ${at.y}px)`;
      this.placed = key;
    }
  }

  private run(act: () => void): void {
    act();
    this.commands.changed();
  }

  private updatePanel(state: PanelState | null): void {
    const items = state ? panelItems(state) : [];
    const key = JSON.stringify(items);
    if (key === this.panelKey) return;
    this.panelKey = key;
    this.panel.hidden = state === null;
    this.panel.replaceChildren(...items.map((item) => this.panelElement(item)));
  }

  private panelElement(item: PanelItem): HTMLElement {
    const c = this.commands;
    switch (item.kind) {
      case "separator": {
        const el = element("span", "overlay-separator");
        el.setAttribute("role", "separator");
        return el;
      }
      case "tool":
      case "fill": {
        const onClick = item.kind === "tool" ? () => c.chooseTool(item.tool) : () => c.setFill(item.fill);
        const el = button("overlay-option", item.tooltip, item.label, () => this.run(onClick));
        el.prepend(glyph(item.glyph));
        el.classList.toggle("active", item.active);
        return el;
      }
      case "width": {
        const el = button("overlay-option", item.tooltip, item.label, () => this.run(() => c.setWidth(item.index)));
        const dot = element("span", "overlay-dot");
        dot.style.width = dot.style.height = `${item.dot}px`;
        el.prepend(dot);
        el.classList.toggle("active", item.active);
        return el;
      }
      case "ink": {
        const custom = item.ink === "custom";
        const onClick = custom ? () => c.customSwatch() : () => c.setInk(item.ink);
        const el = button("overlay-swatch", item.tooltip, item.label, () => this.run(onClick));
        el.style.setProperty("--swatch", item.color);
        el.classList.toggle("active", item.active);
        if (custom) el.prepend(glyph("palette", 12));
        return el;
      }
    }
  }

  private updatePicker(custom: CustomColor | null): void {
    if (custom === null) {
      this.picker?.remove();
      this.picker = null;
      return;
    }
    if (this.picker === null) this.picker = buildColorPicker(this.element, custom, this.commands);
  }
}
