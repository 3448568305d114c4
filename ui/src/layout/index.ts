export * from "./AppShell";
export * from "./Logo";
export * from "./MainPanel";
export * from "./selection";
export * from "./Sidebar";
