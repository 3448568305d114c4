import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { failureStatus, mcpClientConfig } from "@/model/mcp";
import type { McpStatus } from "@/model/types";
import { AgentServerPanel } from "./AgentServerPanel";
import { useMcpStatus } from "./useMcpStatus";

vi.mock("sonner", async (importOriginal) => (await import("@/test/toasts")).withToastSpies(await importOriginal<typeof import("sonner")>()));

beforeEach(() => {
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
});

const on52502: McpStatus = {
  name: "ORVIK MCP",
  available: true,
  address: "localhost:52502",
  url: "http://127.0.0.1:52502/mcp",
  configJson: mcpClientConfig("http://127.0.0.1:52502/mcp"),
};

/** A status request that stays pending until the test answers it. */
function deferred() {
  let resolve!: (status: McpStatus) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<McpStatus>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

describe("status polling", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  function Probe({ fetchStatus }: { fetchStatus: () => Promise<McpStatus> }) {
    const status = useMcpStatus(fetchStatus);
    return <div data-testid="status">{status ? `${status.address} ${status.available} ${status.error ?? ""}` : "none"}</div>;
  }

  it("asks at once and then every 5 s, without waiting for earlier answers", async () => {
    vi.useFakeTimers();
    const pending: ReturnType<typeof deferred>[] = [];
    const fetchStatus = vi.fn(() => {
      const request = deferred();
      pending.push(request);
      return request.promise;
    });
    render(<Probe fetchStatus={fetchStatus} />);
    expect(fetchStatus).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTimeAsync(4999));
    expect(fetchStatus).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(fetchStatus).toHaveBeenCalledTimes(2);
    await act(async () => vi.advanceTimersByTimeAsync(10000));
    expect(fetchStatus).toHaveBeenCalledTimes(4);
    // None answered yet: the cadence does not depend on answers.
    expect(screen.getByTestId("status")).toHaveTextContent("none");
    await act(async () => pending[3]!.resolve(on52502));
    expect(screen.getByTestId("status")).toHaveTextContent("localhost:52502 true");
    // An older request answering later does not overwrite the newer answer.
    await act(async () => pending[0]!.reject("stale"));
    expect(screen.getByTestId("status")).toHaveTextContent("localhost:52502 true");
  });

  it("holds the failure status after a failed request, and stops asking at unmount", async () => {
    vi.useFakeTimers();
    const first = deferred();
    const second = deferred();
    const fetchStatus = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const view = render(<Probe fetchStatus={fetchStatus} />);
    await act(async () => first.reject("connection refused"));
    expect(screen.getByTestId("status")).toHaveTextContent("localhost:52501 false connection refused");
    await act(async () => vi.advanceTimersByTimeAsync(5000));
    view.unmount();
    await act(async () => second.resolve(on52502));
    await act(async () => vi.advanceTimersByTimeAsync(20000));
    expect(fetchStatus).toHaveBeenCalledTimes(2);
  });
});

describe("agent server card and dialog", () => {
  const openDialog = () => userEvent.click(screen.getByRole("button", { name: "MCP 信息" }));
  const configText = () => screen.getByTestId("mcp-config-text").textContent;
  const dot = (scope: HTMLElement) => scope.querySelector("[data-available]")!.getAttribute("data-available");

  it("shows the fall-backs and {} before the first answer, with no footer message", async () => {
    render(<AgentServerPanel fetchStatus={() => new Promise(() => {})} />);
    const card = screen.getByTestId("agent-server-card");
    expect(card).toHaveTextContent("ORVIK MCP");
    expect(card).toHaveTextContent("localhost:52501");
    expect(dot(card)).toBe("false");
    await openDialog();
    expect(configText()).toBe("{}");
    expect(screen.queryByText("MCP 不可用，端口可能被占用。")).not.toBeInTheDocument();
  });

  it("follows a server on 52502 and copies its configuration byte for byte", async () => {
    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    render(<AgentServerPanel fetchStatus={async () => on52502} />);
    const card = screen.getByTestId("agent-server-card");
    await waitFor(() => expect(card).toHaveTextContent("localhost:52502"));
    expect(dot(card)).toBe("true");
    await openDialog();
    expect(screen.getByRole("dialog")).toHaveTextContent("MCP 地址: localhost:52502");
    const expected = JSON.stringify(on52502.configJson, null, 2);
    expect(configText()).toBe(expected);
    await userEvent.click(screen.getByRole("button", { name: "复制" }));
    expect(writeText).toHaveBeenCalledWith(expected);
    expect(expected.endsWith("\n")).toBe(false);
    expect(toast.success).toHaveBeenCalledWith("已复制");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it.each([
    { name: "an unavailable server without error shows the hint", status: { ...on52502, available: false, error: null }, footer: "MCP 不可用，端口可能被占用。", text: JSON.stringify(on52502.configJson, null, 2) },
    { name: "an unavailable server shows its error", status: { ...on52502, available: false, error: "端口被占用" }, footer: "端口被占用", text: JSON.stringify(on52502.configJson, null, 2) },
    { name: "a failed request shows the failure text and {}", status: failureStatus("Command get_mcp_status not found"), footer: "Command get_mcp_status not found", text: "{}" },
  ])("$name", async ({ status, footer, text }) => {
    render(<AgentServerPanel fetchStatus={async () => status} />);
    await waitFor(() => expect(dot(screen.getByTestId("agent-server-card"))).toBe("false"));
    await openDialog();
    await waitFor(() => expect(screen.getByText(footer)).toBeInTheDocument());
    expect(configText()).toBe(text);
  });

  it.each([
    { name: "warns when another user's program holds the usual port", status: { ...on52502, portTakenByOtherUser: true }, warning: "端口 52501 被另一个用户的程序占用，地址已改为 localhost:52502" },
    { name: "says nothing of the port otherwise", status: on52502, warning: null },
    { name: "says nothing of the port for a status without the field", status: { ...on52502, portTakenByOtherUser: undefined }, warning: null },
  ])("$name", async ({ status, warning }) => {
    render(<AgentServerPanel fetchStatus={async () => status} />);
    await waitFor(() => expect(screen.getByTestId("agent-server-card")).toHaveTextContent("localhost:52502"));
    await openDialog();
    if (warning === null) expect(screen.queryByTestId("mcp-port-warning")).toBeNull();
    else expect(screen.getByTestId("mcp-port-warning")).toHaveTextContent(warning);
  });

  it("reports a clipboard failure and stays open", async () => {
    Object.defineProperty(navigator, "clipboard", { value: { writeText: async () => Promise.reject(new Error("denied")) }, configurable: true });
    render(<AgentServerPanel fetchStatus={async () => on52502} />);
    await openDialog();
    await userEvent.click(screen.getByRole("button", { name: "复制" }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("复制失败: denied"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });
});
