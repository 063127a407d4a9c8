export function mount(root: HTMLElement, label?: string): void {
  root.replaceChildren();
  root.className = "pin";
  if (label) root.dataset.label = label;
}
