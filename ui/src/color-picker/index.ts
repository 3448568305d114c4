export * from "./ColorPicker";
export * from "./conversions";
