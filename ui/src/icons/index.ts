export { ICON_NAMES, type IconName } from "./catalog";
export * from "./entries";
export { GLYPHS } from "./glyphs";
export * from "./palette";
export * from "./picture";
export * from "./ProjectIcon";
