export * from "./bridge";
export * from "./commands";
export * from "./services";
export { PREVIEW_MESSAGES, PREVIEW_STORAGE_KEY, mcpClientConfig, previewMcpStatus } from "./preview";
