import { act, render, screen } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, describe, expect, it } from "vitest";
import { Toaster } from "./sonner";

afterEach(() => {
  act(() => toast.dismiss());
});

describe("Toaster", () => {
  it("stacks at the bottom centre and shows at most three", async () => {
    render(<Toaster />);
    act(() => {
      toast.success("one");
      toast.info("two");
      toast.warning("three");
      toast.error("four");
    });
    await screen.findByText("four");
    const list = document.querySelector("[data-sonner-toaster]")!;
    expect(list).toHaveAttribute("data-y-position", "bottom");
    expect(list).toHaveAttribute("data-x-position", "center");
    const visible = document.querySelectorAll("[data-sonner-toast][data-visible='true']");
    expect(visible).toHaveLength(3);
  });

  it.each([
    { kind: "success", icon: "lucide-circle-check", show: () => toast.success("ok") },
    { kind: "info", icon: "lucide-info", show: () => toast.info("ok") },
    { kind: "warning", icon: "lucide-triangle-alert", show: () => toast.warning("ok") },
    { kind: "error", icon: "lucide-octagon-x", show: () => toast.error("ok") },
  ])("gives $kind toasts their own icon", async ({ kind, icon, show }) => {
    render(<Toaster />);
    act(() => {
      show();
    });
    const text = await screen.findByText("ok");
    const item = text.closest("[data-sonner-toast]")!;
    expect(item).toHaveAttribute("data-type", kind);
    expect(item.querySelector("[data-icon] svg")).toHaveClass(icon);
  });
});
