// The run tools as an agent uses them, through any transport: refused while
// the user has not allowed runs, then a preset started, its output read (and
// read again from where the last read ended), listed, and stopped.

import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { waitFor } from "./processes.mjs";

// Drives `client` through the run tools in the home folder whose catalogue is `configFile`.
export async function checkRunTools(client, { home, configFile }) {
  const folder = join(home, "code", "served");
  mkdirSync(folder, { recursive: true });
  const created = await client.callTool({
    name: "create_project",
    arguments: { path: folder, commands: [{ name: "Serve", command: "printf 'listening on 4000\\n'; exec sleep 60" }] },
  });
  assert.equal(created.isError, false, JSON.stringify(created));
  const projectId = created.structuredContent.project.id;

  for (const [name, args] of [
    ["list_runs", {}],
    ["start_run", { projectId }],
    ["read_run_output", { runId: "run-1" }],
    ["stop_run", { runId: "run-1" }],
  ]) {
    const refused = await client.callTool({ name, arguments: args });
    assert.equal(refused.isError, true, name);
    assert.match(refused.content[0].text, /Let agents start and stop runs/, name);
  }

  // The user turns it on in the window, which writes the catalogue.
  const config = JSON.parse(readFileSync(configFile, "utf8"));
  config.agentRunsAllowed = true;
  writeFileSync(configFile, JSON.stringify(config, null, 2));

  const started = await client.callTool({ name: "start_run", arguments: { projectId } });
  assert.equal(started.isError, false, JSON.stringify(started));
  const run = started.structuredContent.run;
  assert.equal(run.projectId, projectId);
  assert.equal(run.presetName, "Serve");
  assert.equal(run.startedBy, "agent");

  const output = await waitFor(
    async () => {
      const read = await client.callTool({ name: "read_run_output", arguments: { runId: run.id } });
      return read.structuredContent.text.includes("listening on 4000") ? read.structuredContent : null;
    },
    10000,
    "the run's output",
  );
  assert.doesNotMatch(output.text, /\x1b/);
  assert.equal(output.dropped, false);
  assert.ok(output.next > 0);
  const later = await client.callTool({ name: "read_run_output", arguments: { runId: run.id, since: output.next } });
  assert.equal(later.structuredContent.text, "");

  const listed = await client.callTool({ name: "list_runs", arguments: {} });
  assert.deepEqual(
    listed.structuredContent.runs.filter((r) => r.id === run.id).map((r) => r.state),
    ["running"],
  );

  const stopped = await client.callTool({ name: "stop_run", arguments: { runId: run.id } });
  assert.equal(stopped.isError, false);
  await waitFor(
    async () => {
      const now = await client.callTool({ name: "list_runs", arguments: {} });
      return now.structuredContent.runs.find((r) => r.id === run.id)?.state === "killed";
    },
    10000,
    "the run to end",
  );

  const unknown = await client.callTool({ name: "read_run_output", arguments: { runId: "run-nope" } });
  assert.equal(unknown.isError, true);
  const negative = await client.callTool({ name: "read_run_output", arguments: { runId: run.id, maxBytes: -1 } });
  assert.equal(negative.isError, true);
}
