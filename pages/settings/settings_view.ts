export function mount(root: HTMLElement): void {
  const loading = document.createElement("p");
  loading.className = "loading";
  loading.textContent = "불러오는 중\u2026";
  root.className = "settings";
  root.replaceChildren(loading);
}
