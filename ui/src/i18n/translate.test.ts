import { describe, expect, it } from "vitest";
import { enUS, zhCN } from "./dictionaries";
import {
  categoryLabel,
  createTranslator,
  fillPlaceholders,
  LANGUAGES,
  lookup,
  lookupIn,
  terminalLabel,
  titleWithCount,
  type TextParams,
} from "./translate";
import { normalizeLanguage, type Language } from "@/model/appearance";

describe("dictionaries", () => {
  it("hold the same keys in both languages", () => {
    const zhKeys = Object.keys(zhCN).sort();
    expect(Object.keys(enUS).sort()).toEqual(zhKeys);
  });

  it("have a text for every key in both languages", () => {
    const empty = [...Object.entries(zhCN), ...Object.entries(enUS)].filter(([, text]) => text.trim() === "");
    expect(empty).toEqual([]);
  });

  it("use one copyright line in both languages", () => {
    expect(zhCN.aboutCopyright).toBe(enUS.aboutCopyright);
  });

  it.each([
    ["copyFailed", "复制失败: {error}", "Copy failed: {error}"],
    ["searchProjects", "搜索项目（标题、简介、路径）", "Search projects (title, description, path)"],
    ["loadingFonts", "正在读取系统字体列表...", "Reading system font list..."],
    ["selectColor", "选择{label}背景色", "Choose {label} background"],
    ["globalDefaultEditorWithName", "使用全局设置（{name}）", "Use global settings ({name})"],
    ["mcpUnavailableHint", "MCP 不可用，端口可能被占用。", "MCP is unavailable. The port may be in use."],
  ] as const)("%s reads %j / %j", (key, zh, en) => {
    expect(zhCN[key]).toBe(zh);
    expect(enUS[key]).toBe(en);
  });

  it("spell English the American way throughout, as \"color\" and \"Uncategorized\" do", () => {
    const british = /\b\w*(initialis|organis|customis|recognis|colour|behaviour|favourite|centre)\w*/i;
    const found = Object.entries(enUS).filter(([, text]) => british.test(text));
    expect(found).toEqual([]);
  });

  it("ends every Chinese '…: {placeholder}' message with an ASCII colon and one space", () => {
    const bad = Object.entries(zhCN).filter(([, text]) => /[：:]\s*\{(name|error)\}$/.test(text) && !/: \{(name|error)\}$/.test(text));
    expect(bad).toEqual([]);
  });
});

describe("lookup", () => {
  it.each([
    { name: "placeholder in English", language: "en-US", key: "copyFailed", params: { error: "denied" }, expected: "Copy failed: denied" },
    { name: "placeholder in Chinese", language: "zh-CN", key: "copyFailed", params: { error: "denied" }, expected: "复制失败: denied" },
    { name: "number placeholder", language: "zh-CN", key: "categoryDefaultName", params: { count: 3 }, expected: "分类 3" },
    { name: "missing parameter leaves the placeholder", language: "en-US", key: "launched", params: undefined, expected: "Launched: {name}" },
    { name: "extra parameter has no effect", language: "en-US", key: "configSaved", params: { name: "x" }, expected: "Configuration saved" },
    { name: "unknown key yields the key", language: "en-US", key: "noSuchKey", params: undefined, expected: "noSuchKey" },
    { name: "inherited property name is not a key", language: "zh-CN", key: "toString", params: undefined, expected: "toString" },
    { name: "value is inserted literally", language: "en-US", key: "saveFailed", params: { error: "$& {count} $1" }, expected: "Save failed: $& {count} $1" },
  ] as Array<{ name: string; language: Language; key: string; params?: TextParams; expected: string }>)("$name", ({ language, key, params, expected }) => {
    expect(lookup(language, key, params)).toBe(expected);
  });

  it.each([
    { name: "empty English text → Chinese text", key: "greeting", expected: "你好 A" },
    { name: "key only in Chinese → Chinese text", key: "onlyZh", expected: "只有中文" },
    { name: "empty in both → the key", key: "blank", expected: "blank" },
  ])("$name", ({ key, expected }) => {
    const registry = {
      "zh-CN": { greeting: "你好 {name}", onlyZh: "只有中文", blank: "" },
      "en-US": { greeting: "", blank: "" },
    };
    expect(lookupIn(registry, "en-US", key, { name: "A" })).toBe(expected);
  });

  it.each([
    { text: "{name} and {name}", params: { name: "A" }, expected: "A and A" },
    { text: "{a}{b}", params: { a: "{b}", b: "x" }, expected: "xx" },
    { text: "{a}{b}", params: { b: "x", a: "{b}" }, expected: "{b}x" },
    { text: "no placeholders", params: { a: 1 }, expected: "no placeholders" },
  ] as Array<{ text: string; params: TextParams; expected: string }>)("fills $text with $params in order → $expected", ({ text, params, expected }) => {
    expect(fillPlaceholders(text, params)).toBe(expected);
  });

  it("translators normalise their language", () => {
    expect(createTranslator("fr-FR")("save")).toBe("保存");
    expect(createTranslator("en-US")("save")).toBe("Save");
  });
});

describe("languages", () => {
  it.each([
    ["en-US", "en-US"],
    ["zh-CN", "zh-CN"],
    ["en", "zh-CN"],
    ["EN-us", "zh-CN"],
    ["", "zh-CN"],
    [undefined, "zh-CN"],
    [42, "zh-CN"],
  ])("normalizeLanguage(%j) → %s", (value, expected) => {
    expect(normalizeLanguage(value)).toBe(expected);
  });

  it("offers Chinese then English", () => {
    expect(LANGUAGES.map(({ code, labelKey }) => [code, lookup("en-US", labelKey)])).toEqual([
      ["zh-CN", "Chinese"],
      ["en-US", "English"],
    ]);
  });
});

describe("stored default names", () => {
  it.each([
    { category: { id: "category-1", name: "分类 1" }, zh: "分类 1", en: "Category 1" },
    { category: { id: "category-2", name: "分类 2" }, zh: "分类 2", en: "Category 2" },
    { category: { id: "category-1", name: "Work" }, zh: "Work", en: "Work" },
    { category: { id: "category-2", name: "分类 1" }, zh: "分类 1", en: "分类 1" },
    { category: { id: "other", name: "分类 1" }, zh: "分类 1", en: "分类 1" },
  ])("category $category.id named $category.name", ({ category, zh, en }) => {
    expect(categoryLabel("zh-CN", category)).toBe(zh);
    expect(categoryLabel("en-US", category)).toBe(en);
  });

  it.each([
    { terminal: { id: "system", name: "Anything" }, en: "System default terminal" },
    { terminal: { id: "x", name: "系统默认终端" }, en: "System default terminal" },
    { terminal: { id: "legacy-terminal", name: "自定义终端" }, en: "Custom terminal" },
    { terminal: { id: "legacy-terminal", name: "WezTerm" }, en: "WezTerm" },
    { terminal: { id: "k", name: "自定义终端" }, en: "自定义终端" },
  ])("terminal $terminal.id named $terminal.name", ({ terminal, en }) => {
    expect(terminalLabel("en-US", terminal)).toBe(en);
  });

  it.each([
    { language: "en-US", expected: "All Projects (12)" },
    { language: "zh-CN", expected: "全部项目（12）" },
  ] as const)("title with count in $language", ({ language, expected }) => {
    expect(titleWithCount(language, lookup(language, "allProjects"), 12)).toBe(expected);
  });
});
