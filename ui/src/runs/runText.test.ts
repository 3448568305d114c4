import { describe, expect, it } from "vitest";
import { createTranslator } from "@/i18n/translate";
import { run } from "@/test/builders";
import { runStateText } from "./runText";

describe("what the panel says of a run that could not start", () => {
  it.each([
    // A reason the page knows is worded in the interface language, with its detail.
    { language: "en-US", errorCode: "folderMissing", errorDetail: "/p/api", said: "Folder not found: /p/api" },
    { language: "zh-CN", errorCode: "folderMissing", errorDetail: "/p/api", said: "文件夹不存在: /p/api" },
    // Any other reason is said as the core put it.
    { language: "en-US", errorCode: "somethingNew", errorDetail: "x", said: "核心的原话" },
    { language: "en-US", errorCode: null, errorDetail: null, said: "核心的原话" },
  ])("$language, code $errorCode", ({ language, errorCode, errorDetail, said }) => {
    const t = createTranslator(language);
    const failed = run("r", "api", { state: "failed", error: "核心的原话", errorCode, errorDetail, startedAt: 0, endedAt: 0 });
    expect(runStateText(failed, 0, t)).toBe(`${t("runFailed")}: ${said}`);
  });
});
