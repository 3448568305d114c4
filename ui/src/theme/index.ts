export * from "./appearance";
export * from "./colors";
export * from "./fonts";
export * from "./presets";
export * from "./theme";
