import { act, render, screen } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { toast } from "sonner";
import { describe, expect, it } from "vitest";
import { Toaster } from "@/components/ui/sonner";
import { CoreError } from "@/shell/bridge";
import { describeError } from "./coreErrors";
import { createTranslator } from "./translate";

// The core's table of codes, as the core's own tools read it: one {"code", "text"} per line.
function coreCodes(): Array<{ code: string; text: string }> {
  const header = readFileSync(resolve(__dirname, "../../../src/lib/base/error_codes.hpp"), "utf8");
  return [...header.matchAll(/^\s*\{"(\w+)", "((?:[^"\\]|\\.)*)"\},\s*$/gm)].map(([, code, text]) => ({ code: code!, text: text! }));
}

const HAN = /\p{Script=Han}/u;
// What a failure's variable part looks like: a path, a system's text, a name.
const DETAIL = "/home/ann/code/app";

function failure(code: string, text: string): CoreError {
  const message = text.replaceAll("{detail}", DETAIL).replaceAll("{command}", "load_config").replaceAll("{key}", "config");
  return new CoreError(message, code, DETAIL);
}

describe("the core's failures in the interface language", () => {
  const codes = coreCodes();

  it("reads the whole table", () => {
    expect(codes.length).toBeGreaterThan(40);
    expect(codes.map((entry) => entry.code)).toContain("folderMissing");
  });

  it("shows no Chinese on an English screen for any code the core has", async () => {
    const t = createTranslator("en-US");
    render(<Toaster />);
    for (const { code, text } of codes) {
      const shownText = t("launchFailed", { error: describeError(failure(code, text), t) });
      act(() => {
        toast.error(shownText, { id: "the-one" });
      });
      const toastElement = await screen.findByText(shownText);
      expect(toastElement.textContent, code).toBe(shownText);
      expect((document.body.textContent ?? "").match(HAN), code).toBeNull();
    }
  });

  it.each([
    { code: "folderMissing", zh: "文件夹不存在: /home/ann/code/app", en: "Folder not found: /home/ann/code/app" },
    { code: "notABackup", zh: "这个文件不是 Orvik 的配置备份：其中没有任何配置项", en: "This file is not an Orvik backup: it holds none of Orvik's settings" },
    { code: "editorStartFailed", zh: "无法启动编辑器: /home/ann/code/app", en: "Could not start the editor: /home/ann/code/app" },
  ])("words $code in both languages", ({ code, zh, en }) => {
    const error = failure(code, codes.find((entry) => entry.code === code)!.text);
    expect(describeError(error, createTranslator("zh-CN"))).toBe(zh);
    expect(describeError(error, createTranslator("en-US"))).toBe(en);
  });

  it("shows the core's own text for a code it does not know, and for plain failures", () => {
    const t = createTranslator("en-US");
    expect(describeError(new CoreError("新的错误: x", "somethingNew", "x"), t)).toBe("新的错误: x");
    expect(describeError("plain text", t)).toBe("plain text");
    expect(describeError(new Error("an Error"), t)).toBe("an Error");
  });
});
