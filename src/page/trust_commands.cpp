#include "page/trust_commands.hpp"

#include "lib/config/location.hpp"
#include "lib/config/store.hpp"
#include "lib/trust/agent_commands.hpp"

namespace orvik {

CommandResult agent_commands_load_command(const CommandArgs&) {
    auto notes = trust::agent_commands_path();
    if (!notes) return notes.failure();
    trust::AgentCommandsFile file(notes.value());
    auto path = config_path();
    if (!path) return path.failure();
    // An agent's write notes its command and then stores the catalogue, both
    // under the catalogue's write lock. Pruning against a catalogue read
    // outside it could drop a note made for a command about to be stored,
    // which would then run without a question. Without the lock, or without a
    // readable catalogue, nothing is pruned: every note may still apply.
    auto lock = lock_config_writes(path.value());
    auto config = lock ? read_config(path.value()) : Result<ConfigSnapshot>(fail("busy"));
    auto pending = config ? file.prune(*config.value()) : file.load();
    if (!pending) return pending.failure();
    return trust::agent_commands_json(pending.value());
}

CommandResult agent_commands_approve_command(const CommandArgs& args) {
    auto project = args.string("projectId");
    if (!project) return project.failure();
    auto preset = args.string("presetId");
    if (!preset) return preset.failure();
    auto command = args.string("command");
    if (!command) return command.failure();
    auto notes = trust::agent_commands_path();
    if (!notes) return notes.failure();
    return null_or_error(trust::AgentCommandsFile(notes.value())
                             .approve({project.value(), preset.value()}, command.value()));
}

}  // namespace orvik
