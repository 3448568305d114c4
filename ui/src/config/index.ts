export * from "./AppProvider";
export * from "./context";
export * from "./defaults";
export * from "./folderDrop";
export * from "./ids";
export * from "./normalize";
export type * from "./types";
