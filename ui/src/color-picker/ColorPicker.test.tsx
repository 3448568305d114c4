import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ColorPicker } from "./ColorPicker";

function setup(value: string) {
  const onChange = vi.fn();
  const view = render(<ColorPicker value={value} onChange={onChange} />);
  return { onChange, field: screen.getByRole("textbox", { name: "HEX 颜色" }), hue: screen.getByRole("slider", { name: "Hue" }), ...view };
}

/** Gives the square a size, since jsdom lays nothing out. */
function sizeSquare(width = 200, height = 100) {
  const square = screen.getByTestId("color-square");
  square.getBoundingClientRect = () => ({ left: 10, top: 20, width, height, right: 10 + width, bottom: 20 + height, x: 10, y: 20, toJSON: () => ({}) });
  return square;
}

afterEach(() => {
  delete (window as { EyeDropper?: unknown }).EyeDropper;
});

describe("ColorPicker: start", () => {
  it.each(["", "#abc", "blue", "#1288e8ff"])("starts at #2563eb for %j and reports nothing", (value) => {
    const { field, hue, onChange } = setup(value);
    expect(field).toHaveValue("#2563eb");
    expect(hue).toHaveValue("221");
    expect(onChange).not.toHaveBeenCalled();
  });

  it("starts at a valid colour given in any form", () => {
    const { field } = setup("  1288E8 ");
    expect(field).toHaveValue("#1288e8");
  });
});

describe("ColorPicker: hexadecimal field", () => {
  it.each([
    { entered: "1288E8", shown: "#1288E8", reported: "#1288e8", invalid: false },
    { entered: "#00b7f4", shown: "#00b7f4", reported: "#00b7f4", invalid: false },
    { entered: "1288E", shown: "#1288E", reported: undefined, invalid: true },
    { entered: "#12x8e8", shown: "#12x8e8", reported: undefined, invalid: true },
    { entered: "##1288e8", shown: "##1288e8", reported: undefined, invalid: true },
    { entered: "", shown: "#", reported: undefined, invalid: true },
  ])("entering $entered", ({ entered, shown, reported, invalid }) => {
    const { field, onChange } = setup("#000000");
    fireEvent.change(field, { target: { value: entered } });
    expect(field).toHaveValue(shown);
    expect(field).toHaveAttribute("aria-invalid", String(invalid));
    expect(field.className.includes("border-red-500")).toBe(invalid);
    if (reported) expect(onChange.mock.calls).toEqual([[reported]]);
    else expect(onChange).not.toHaveBeenCalled();
  });

  it("adopts the colour as soon as the sixth digit is typed", async () => {
    const { field, onChange } = setup("#000000");
    await userEvent.clear(field);
    await userEvent.type(field, "1288E");
    expect(onChange).not.toHaveBeenCalled();
    await userEvent.type(field, "8");
    expect(field).toHaveValue("#1288E8");
    expect(onChange.mock.calls).toEqual([["#1288e8"]]);
  });

  it("puts back the current colour when left with an unfinished entry", async () => {
    const { field, onChange } = setup("#1288e8");
    await userEvent.clear(field);
    await userEvent.type(field, "ff00");
    expect(field).toHaveValue("#ff00");
    await userEvent.tab();
    expect(field).toHaveValue("#1288e8");
    expect(onChange).not.toHaveBeenCalled();
  });

  it("moves the hue slider to an adopted colour", async () => {
    const { field, hue } = setup("#000000");
    fireEvent.change(field, { target: { value: "00ff00" } });
    expect(hue).toHaveValue("120");
  });
});

describe("ColorPicker: square and slider", () => {
  it.each([
    { name: "top right corner → pure hue", x: 210, y: 20, reported: "#ff0000" },
    { name: "bottom edge → black", x: 110, y: 120, reported: "#000000" },
    { name: "beyond the square is clamped", x: 500, y: -40, reported: "#ff0000" },
    { name: "top left corner → white", x: 10, y: 20, reported: "#ffffff" },
  ])("$name", ({ x, y, reported }) => {
    const { onChange } = setup("#ff8080");
    const square = sizeSquare();
    fireEvent.pointerDown(square, { button: 0, buttons: 1, clientX: x, clientY: y, pointerId: 1 });
    expect(onChange).toHaveBeenLastCalledWith(reported);
  });

  it("follows the pointer while the button is held, and not after", () => {
    const { onChange } = setup("#0000ff");
    const square = sizeSquare();
    fireEvent.pointerDown(square, { button: 0, buttons: 1, clientX: 10, clientY: 120, pointerId: 1 });
    fireEvent.pointerMove(square, { buttons: 1, clientX: 210, clientY: 20, pointerId: 1 });
    expect(onChange).toHaveBeenLastCalledWith("#0000ff");
    fireEvent.pointerUp(square, { button: 0, buttons: 0, pointerId: 1 });
    const calls = onChange.mock.calls.length;
    fireEvent.pointerMove(square, { buttons: 0, clientX: 10, clientY: 20, pointerId: 1 });
    expect(onChange).toHaveBeenCalledTimes(calls);
  });

  it("reports at once when the hue changes", () => {
    const { hue, onChange, field } = setup("#ff0000");
    fireEvent.change(hue, { target: { value: "120" } });
    expect(onChange).toHaveBeenLastCalledWith("#00ff00");
    expect(field).toHaveValue("#00ff00");
  });
});

describe("ColorPicker: given colour from the caller", () => {
  function Controlled({ onChange }: { onChange(color: string): void }) {
    const [color, setColor] = useState("#ff0000");
    return (
      <>
        <button type="button" onClick={() => setColor("#00b7f4")}>
          external
        </button>
        <ColorPicker
          value={color}
          onChange={(next) => {
            onChange(next);
            setColor(next);
          }}
        />
      </>
    );
  }

  it("follows a different valid colour from outside", async () => {
    const onChange = vi.fn();
    render(<Controlled onChange={onChange} />);
    await userEvent.click(screen.getByRole("button", { name: "external" }));
    expect(screen.getByRole("textbox", { name: "HEX 颜色" })).toHaveValue("#00b7f4");
    expect(screen.getByRole("slider", { name: "Hue" })).toHaveValue("195");
    expect(onChange).not.toHaveBeenCalled();
  });

  it("keeps its hue when the caller gives back the grey it just reported", () => {
    const onChange = vi.fn();
    render(<Controlled onChange={onChange} />);
    fireEvent.change(screen.getByRole("slider", { name: "Hue" }), { target: { value: "200" } });
    const square = sizeSquare();
    fireEvent.pointerDown(square, { button: 0, buttons: 1, clientX: 10, clientY: 70, pointerId: 1 });
    expect(onChange).toHaveBeenLastCalledWith("#808080");
    expect(screen.getByRole("slider", { name: "Hue" })).toHaveValue("200");
  });

  it("ignores an invalid colour from outside", () => {
    const { rerender } = render(<ColorPicker value="#1288e8" onChange={() => {}} />);
    rerender(<ColorPicker value="nonsense" onChange={() => {}} />);
    expect(screen.getByRole("textbox", { name: "HEX 颜色" })).toHaveValue("#1288e8");
  });
});

describe("ColorPicker: screen colour", () => {
  it("disables the pipette where the web view has no sampler", () => {
    setup("#1288e8");
    expect(screen.getByRole("button", { name: "从屏幕取色" })).toBeDisabled();
  });

  it("treats a sampled colour like typed text", async () => {
    (window as { EyeDropper?: unknown }).EyeDropper = class {
      open() {
        return Promise.resolve({ sRGBHex: "#ABCDEF" });
      }
    };
    const { onChange, field } = setup("#1288e8");
    const pipette = screen.getByRole("button", { name: "从屏幕取色" });
    expect(pipette).toBeEnabled();
    await userEvent.click(pipette);
    expect(onChange).toHaveBeenLastCalledWith("#abcdef");
    expect(field).toHaveValue("#ABCDEF");
  });

  it("uses the given language for its texts", () => {
    render(<ColorPicker value="#1288e8" onChange={() => {}} language="en-US" />);
    expect(screen.getByRole("textbox", { name: "HEX color" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Pick color from screen" })).toBeInTheDocument();
  });
});
