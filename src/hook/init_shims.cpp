/*
 * Holds the complete source text of two TypeScript plugins that connect a coding agent's tool
 * events to the `tarv hook` command. Both follow the same path: a call's details go to the gate
 * before the tool runs, exit status 2 stops it, and the tool's output is reported afterwards with
 * `--post`. The lines inside each raw string, comments included, are the plugin's content, so an
 * edit changes what an installed copy is compared with in InitIo::write_file: an older copy then
 * differs and is replaced only with `force`.
 */
#include "hook/init_shims.h"

namespace tarv {

// JSON.stringify leaves out undefined members, so a call with only a command is sent as
// {"tool":"bash","command":"ls"}. The path is the first of `filePath`, `path` and `file_path` that
// is neither null nor undefined; an empty string still counts as found. spawnSync waits for the
// gate to exit, which is what holds the tool back until the decision is known. Output that is not
// a string is sent as its JSON text, and the exit status of the post report is not looked at.
const std::string_view kOpencodePlugin =
    R"TS(// Tarv gate for OpenCode: routes OpenCode's native tool calls through `tarv hook`.
//
// Where it goes: the project's .opencode/plugins/ folder, or the plugins folder of your
// OpenCode configuration (~/.config/opencode/plugins/) for every project.
//
// Before a tool runs, its name and arguments go to `tarv hook --harness opencode` as
// JSON on standard input. Exit status 2 refuses the call: the gate's reason is thrown
// and OpenCode shows it to the agent as a failed tool call. Any other status (the gate
// missing included) lets the call run. After a tool ran, its output goes to
// `tarv hook --post`, so the hook daemon can recognise data read earlier if the agent
// later tries to send it out.
//
// TARV_BIN names the gate's executable (default: `tarv` on the PATH). Mode, workspace
// and ceiling come from the gate's own configuration: the project .tarv.json,
// TARV_HOOK_MODE (default ride-along) and the user's ~/.config/tarv/config.json.
//
// Calls made by subagents (the `task` tool) may bypass tool.execute.before and are then
// not gated: pair this plugin with static `permission` rules in opencode.json.
import type { Plugin } from "@opencode-ai/plugin";
import { spawnSync } from "node:child_process";

function tarvBin(): string {
  return process.env.TARV_BIN || "tarv";
}

export const TarvGate: Plugin = async () => ({
  "tool.execute.before": async (input, output) => {
    const args: Record<string, unknown> = output.args ?? {};
    const event = JSON.stringify({
      tool: input.tool,
      command: args.command,
      path: args.filePath ?? args.path ?? args.file_path,
      url: args.url,
    });
    const gate = spawnSync(tarvBin(), ["hook", "--harness", "opencode"], {
      input: event,
      encoding: "utf8",
    });
    if (gate.status === 2) {
      throw new Error((gate.stderr ?? "").trim() || "Tarv blocked this call");
    }
  },
  "tool.execute.after": async (input, output) => {
    try {
      const out: unknown = output?.output;
      const result = typeof out === "string" ? out : JSON.stringify(out === undefined ? "" : out);
      spawnSync(tarvBin(), ["hook", "--post", "--harness", "opencode"], {
        input: JSON.stringify({ tool: input.tool, result }),
        encoding: "utf8",
      });
    } catch {
      // Reporting is best effort; it must never fail the agent's call.
    }
  },
});
)TS";

// Unlike the OpenCode plugin, this one sends no `url`, reads the path from `path` alone, and
// refuses a call by returning an object with `block` set instead of throwing. When the gate exits
// with 2 but prints nothing on standard error, the fixed text "Tarv blocked this call" serves as
// the reason. For the post report, text items are joined with line breaks, so "a" and "b" become
// "a\nb"; other items are dropped, and a result without text is still reported, as an empty
// string.
const std::string_view kPiExtension =
    R"TS(// Tarv gate for Pi: routes Pi's native tool calls through `tarv hook`.
//
// Where it goes: ~/.pi/agent/extensions/ for every project, the project's
// .pi/extensions/ folder, or load it directly with `pi -e tarv.ts`. Needs Node 22.19 or
// later.
//
// On each tool call, the tool's name and its `command` or `path` go to
// `tarv hook --harness pi` as JSON on standard input. Exit status 2 blocks the call with
// the gate's reason; any other status (the gate missing included) lets it run. Each tool
// result's text goes to `tarv hook --post`, so the hook daemon can recognise data read
// earlier if the agent later tries to send it out.
//
// TARV_BIN names the gate's executable (default: `tarv` on the PATH). Mode, workspace
// and ceiling come from the gate's own configuration (the project .tarv.json,
// TARV_HOOK_MODE, the user's ~/.config/tarv/config.json).
//
// Pi's built-in tools: `bash` carries `command`; `read`, `write` and `edit` carry
// `path`; a tool result carries its output in the text items of `content`.
import type { ExtensionAPI } from "@mariozechner/pi-coding-agent";
import { spawnSync } from "node:child_process";

function tarvBin(): string {
  return process.env.TARV_BIN || "tarv";
}

export default function tarvGate(pi: ExtensionAPI): void {
  pi.on("tool_call", async (event) => {
    const input: Record<string, unknown> = event.input ?? {};
    const gate = spawnSync(tarvBin(), ["hook", "--harness", "pi"], {
      input: JSON.stringify({ tool: event.toolName, command: input.command, path: input.path }),
      encoding: "utf8",
    });
    if (gate.status === 2) {
      return { block: true, reason: (gate.stderr ?? "").trim() || "Tarv blocked this call" };
    }
    return undefined;
  });

  pi.on("tool_result", async (event) => {
    try {
      const result = (event.content ?? [])
        .filter((item) => item.type === "text")
        .map((item) => item.text ?? "")
        .join("\n");
      spawnSync(tarvBin(), ["hook", "--post", "--harness", "pi"], {
        input: JSON.stringify({ tool: event.toolName, result }),
        encoding: "utf8",
      });
    } catch {
      // Reporting is best effort; it must never fail the agent's call.
    }
  });
}
)TS";

}  // namespace tarv
