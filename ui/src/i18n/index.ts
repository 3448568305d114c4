export { enUS, zhCN, type TextKey } from "./dictionaries";
export * from "./translate";
export * from "./useTranslation";
