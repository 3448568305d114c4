import { beforeEach, describe, expect, it } from "vitest";
import { recentLaunches } from "@/model/activity";
import { installFakeDesktop } from "@/test/bridge";
import { activitySnapshot, noteUse, startActivity } from "./activityStore";

const OLD_KEY = "orvik:recent-launches";

beforeEach(() => window.localStorage.clear());

describe("the window's activity", () => {
  it.each([
    { name: "a list of ids", stored: '["b", "a"]', sent: ["b", "a"], recent: ["b", "a"] },
    { name: "entries that are not ids", stored: '["a", 3, null, "", "b"]', sent: ["a", "b"], recent: ["a", "b"] },
    { name: "text that is not JSON", stored: "[oops", sent: [], recent: [] },
  ])("carries over the page's old recent list once: $name", async ({ stored, sent, recent }) => {
    const desktop = installFakeDesktop();
    window.localStorage.setItem(OLD_KEY, stored);
    await startActivity();
    expect(desktop.calls("activity_carry_over")).toEqual([{ ids: sent }]);
    expect(window.localStorage.getItem(OLD_KEY)).toBeNull();
    expect(recentLaunches(activitySnapshot())).toEqual(recent);
    await startActivity();
    expect(desktop.calls("activity_carry_over")).toHaveLength(1);
  });

  it("keeps the old list when the core cannot take it", async () => {
    const desktop = installFakeDesktop();
    desktop.fail("activity_carry_over", "Permission denied (os error 13)");
    window.localStorage.setItem(OLD_KEY, '["a"]');
    await startActivity();
    expect(window.localStorage.getItem(OLD_KEY)).toBe('["a"]');
  });

  it("notes a use and reads the activity again", async () => {
    const desktop = installFakeDesktop();
    await noteUse("a", "open");
    expect(desktop.calls("activity_record")).toEqual([{ projectId: "a", kind: "open" }]);
    expect(activitySnapshot().get("a")).toMatchObject({ opens: 1 });
  });
});
