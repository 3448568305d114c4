#include "lib/trust/agent_commands.hpp"

#include "lib/config/catalogue.hpp"
#include "lib/config/defaults.hpp"
#include "lib/config/files.hpp"
#include "lib/config/state_file.hpp"
#include "lib/runs/run_logs.hpp"

namespace orvik::trust {

using nlohmann::json;

namespace {

std::map<PresetKey, const std::string*> commands_of(const AppConfig& config) {
    std::map<PresetKey, const std::string*> out;
    for (const auto& project : config.projects) {
        for (const auto& preset : project.presets) {
            out.emplace(PresetKey{project.id, preset.id}, &preset.command);
        }
    }
    return out;
}

}  // namespace

AgentCommands commands_written(const AppConfig& before, const AppConfig& after) {
    // A change shares every record it left alone with the configuration it
    // started from; only the others are looked at (a call changes one
    // project of thousands).
    // Walked side by side: a record shared with `before` at the place
    // reached there (or one further on, past a deleted one) is unchanged.
    // Any other is compared by its id, which is right whatever happened and
    // costs a search only for the few records a call changes.
    std::size_t j = 0;
    const auto shared_with_before = [&](std::size_t i) {
        for (const std::size_t step : {0, 1}) {
            if (j + step < before.projects.size() &&
                after.projects.same_record(i, before.projects, j + step)) {
                j += step + 1;
                return true;
            }
        }
        return false;
    };
    AgentCommands written;
    for (std::size_t i = 0; i < after.projects.size(); ++i) {
        // Whole runs of records shared at the place reached are passed over at once.
        if (const std::size_t same = after.projects.shared_from(i, before.projects, j); same > 1) {
            i += same - 1;
            j += same;
            continue;
        }
        if (shared_with_before(i)) continue;
        const Project& project = after.projects[i];
        const Project* old = i < before.projects.size() && before.projects[i].id == project.id
                                 ? &before.projects[i]
                                 : first_with(before.projects, &Project::id, project.id);
        for (const auto& preset : project.presets) {
            // The preset every new card gets is Orvik's own, whoever made the card.
            if (preset.command == kDefaultPresetCommand) continue;
            const LaunchPreset* was =
                old ? first_with(old->presets, &LaunchPreset::id, preset.id) : nullptr;
            if (!was || was->command != preset.command) {
                written.emplace(PresetKey{project.id, preset.id}, preset.command);
            }
        }
    }
    return written;
}

json agent_commands_json(const AgentCommands& commands) {
    json pending = json::array();
    for (const auto& [key, command] : commands) {
        pending.push_back(
            {{"projectId", key.first}, {"presetId", key.second}, {"command", command}});
    }
    return json{{"pending", std::move(pending)}};
}

AgentCommands read_agent_commands_text(std::string_view text) {
    AgentCommands out;
    const json document = json::parse(text, nullptr, false);
    if (!document.is_object() || !document.contains("pending") || !document["pending"].is_array()) {
        return out;
    }
    for (const auto& entry : document["pending"]) {
        if (!entry.is_object()) continue;
        const auto project = entry.find("projectId");
        const auto preset = entry.find("presetId");
        const auto command = entry.find("command");
        if (project == entry.end() || preset == entry.end() || command == entry.end() ||
            !project->is_string() || !preset->is_string() || !command->is_string()) {
            continue;
        }
        out[{project->get<std::string>(), preset->get<std::string>()}] =
            command->get<std::string>();
    }
    return out;
}

Result<AgentCommands> AgentCommandsFile::load() const {
    auto text = read_config_text(path_);
    if (!text) return text.failure();
    if (!text.value()) return AgentCommands{};
    const json document = json::parse(*text.value(), nullptr, false);
    if (!document.is_object()) return fail("agent-commands.json is not a JSON object");
    return read_agent_commands_text(*text.value());
}

template <typename Change>
Result<AgentCommands> AgentCommandsFile::change(Change change_notes, WhenUnreadable unreadable) {
    return change_state_file<AgentCommands>(
        path_, [this] { return load(); },
        [](const AgentCommands& notes) { return agent_commands_json(notes).dump(2) + "\n"; },
        change_notes, unreadable);
}

Status AgentCommandsFile::wrote(const AgentCommands& written) {
    if (written.empty()) return ok_status();
    // A damaged file is rewritten with what can be told now: an agent's
    // write must be noted even then, and nothing it held can be trusted.
    auto changed = change(
        [&](AgentCommands& notes) {
            for (const auto& [key, command] : written) notes[key] = command;
            return true;
        },
        WhenUnreadable::rewrite);
    if (!changed) return changed.failure();
    return ok_status();
}

Status AgentCommandsFile::approve(const PresetKey& preset, const std::string& command) {
    // Approving, like pruning, only takes notes away: a file that does not
    // read is an error here, never rewritten empty (which would trust every
    // command an agent wrote).
    auto changed = change(
        [&](AgentCommands& notes) {
            const auto found = notes.find(preset);
            if (found == notes.end() || found->second != command) return false;
            notes.erase(found);
            return true;
        },
        WhenUnreadable::refuse);
    if (!changed) return changed.failure();
    return ok_status();
}

Result<AgentCommands> AgentCommandsFile::prune(const AppConfig& config) {
    const auto now = commands_of(config);
    return change(
        [&](AgentCommands& notes) {
            bool dropped = false;
            for (auto it = notes.begin(); it != notes.end();) {
                const auto found = now.find(it->first);
                if (found == now.end() || *found->second != it->second) {
                    it = notes.erase(it);
                    dropped = true;
                } else {
                    ++it;
                }
            }
            return dropped;
        },
        WhenUnreadable::refuse);
}

Result<std::string> agent_commands_path() {
    auto state = runs::state_directory();
    if (!state) return state;
    return state.value() + "/agent-commands.json";
}

}  // namespace orvik::trust
