import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { Button } from "./button";
import { Dialog, DialogBody, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "./dialog";

function Harness() {
  const [open, setOpen] = useState(true);
  const [name, setName] = useState("");
  return (
    <>
      <div data-testid="outside">page</div>
      <Dialog
        open={open}
        onOpenChange={(next) => {
          setOpen(next);
          if (!next) setName("");
        }}
      >
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Rename</DialogTitle>
            <DialogDescription>Give it a name</DialogDescription>
          </DialogHeader>
          <DialogBody>
            <input aria-label="Name" value={name} onChange={(event) => setName(event.target.value)} />
          </DialogBody>
          <DialogFooter>
            <Button onClick={() => setOpen(false)}>Done</Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </>
  );
}

describe("Dialog frame", () => {
  it("is a modal dialog over the window-colour overlay with a corner Close control", () => {
    render(<Harness />);
    const dialog = screen.getByRole("dialog", { name: "Rename" });
    expect(dialog).toBeInTheDocument();
    expect(document.querySelector(".app-overlay")).not.toBeNull();
    expect(screen.getByRole("button", { name: "Close" })).toBeInTheDocument();
  });

  it.each([
    { name: "the Close control", close: async () => userEvent.click(screen.getByRole("button", { name: "Close" })) },
    { name: "Escape", close: async () => userEvent.keyboard("{Escape}") },
    { name: "a click outside", close: async () => userEvent.click(document.querySelector(".app-overlay")!) },
  ])("closes on $name", async ({ close }) => {
    render(<Harness />);
    await userEvent.type(screen.getByRole("textbox", { name: "Name" }), "draft");
    await close();
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("keeps a click inside open", async () => {
    render(<Harness />);
    await userEvent.click(screen.getByText("Give it a name"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });
});
