/*
 * Keeps the document the page holds as the base for its next save, along with the identity of the
 * file it matched. load() and import() set both from the file; save() compares that identity with
 * the file's present one and either stores the page's document or merges its changes first. One
 * mutex covers each operation from reading to remembering, so holds() does not see a half-finished
 * save.
 */
#include "page/config_window.hpp"

#include "lib/base/error_codes.hpp"
#include "lib/config/backup.hpp"
#include "lib/config/limits.hpp"
#include "lib/config/location.hpp"
#include "lib/config/merge.hpp"
#include "lib/config/writer.hpp"

namespace orvik {

WindowConfig::WindowConfig(EventEmitter emit) : emit_(std::move(emit)) {}

// Callers hold mutex_. An unset outer identity means that no state of the file matches the base:
// holds() then answers false, and the next save merges if the file reads.
void WindowConfig::remember(ConfigSnapshot base,
                            std::optional<std::optional<FileIdentity>> identity) {
    base_ = std::move(base);
    base_file_ = std::move(identity);
}

Result<std::string> WindowConfig::load() {
    auto path = config_path();
    if (!path) return path.failure();
    std::lock_guard<std::mutex> serial(mutex_);
    auto read = read_identified_config(path.value(), &error_code("configParseFailed"));
    if (!read) return read.failure();
    std::string text = write_app_config_for_page(*read->config);
    remember(read->config, read->identity);
    return text;
}

Result<std::vector<OverriddenProject>> WindowConfig::save(AppConfig page) {
    auto path = config_path();
    if (!path) return path.failure();
    std::lock_guard<std::mutex> serial(mutex_);
    const ErrorCode& failed = error_code("saveFailed");
    // The page is held to the limits the agent tools keep to, before
    // anything is locked or written.
    if (auto problem = limits::catalogue_problem(page)) {
        return failed.with("Not saved: " + *problem);
    }
    // Taken before the file is read, so that writers using the same lock cannot change it between
    // the comparison and the store.
    auto lock = lock_config_writes(path.value());
    if (!lock) return failed.tag(lock.failure());

    // A file that cannot be read as a configuration is left to the store,
    // which keeps it aside and writes the page's document, as it always has.
    auto current = read_identified_config(path.value());
    // With base identity A, a file still at A is stored over directly, while one now at B is
    // merged. An unset base identity, left by an earlier merge, also merges; without any base
    // there is nothing to compare against and the page's document is stored.
    const bool changed_behind = current && base_ && base_file_ && *base_file_ != current->identity;
    const bool merge = current && base_ && (changed_behind || !base_file_);
    AppConfig stored;
    std::vector<std::string> overridden_ids;
    if (merge) {
        stored = merge_page_changes(*base_, page, *current->config, &overridden_ids);
    } else {
        stored = page;
        if (current) carry_unknown_members(stored, current->config->unknown);
    }
    if (auto written = store_config_locked(lock.value(), path.value(), std::move(stored));
        !written) {
        return failed.tag(written.failure());
    }
    // Titles come from the page's document; an id it lacks is left out.
    std::vector<OverriddenProject> overridden;
    for (const auto& id : overridden_ids) {
        for (const auto& project : page.projects) {
            if (project.id == id) {
                overridden.push_back({project.id, project.title});
                break;
            }
        }
    }
    // The base is the document the page sent, not `stored`, because the next save's changes are
    // measured from what the page holds. The move must follow the loop above, which still reads
    // page.
    ConfigSnapshot saved = std::make_shared<const AppConfig>(std::move(page));
    if (merge) {
        // The page holds its own document, not the merge, until it loads again.
        remember(std::move(saved), std::nullopt);
        // Emitted with mutex_ held, so the emitter must not call back into this object on the same
        // thread.
        if (emit_) {
            try {
                emit_(kConfigUpdatedEvent, nullptr);
            } catch (...) {
            }
        }
        return overridden;
    }
    // Read while the write lock is still held, so the identity belongs to the version just stored.
    // If it cannot be had, it stays unset and the next save takes the merge path.
    auto identity = current_identity(path.value());
    remember(std::move(saved), identity
                                   ? std::optional<std::optional<FileIdentity>>(identity.value())
                                   : std::nullopt);
    return overridden;
}

bool WindowConfig::holds(const std::optional<FileIdentity>& identity) {
    std::lock_guard<std::mutex> serial(mutex_);
    return base_file_ && *base_file_ == identity;
}

Result<std::string> WindowConfig::import(const std::string& source_path) {
    std::lock_guard<std::mutex> serial(mutex_);
    std::optional<FileIdentity> written;
    auto imported = import_config(source_path, &written);
    if (!imported) return imported.failure();
    std::string answer = write_app_config_for_page(imported.value());
    // Passing the plain optional sets the outer one even when `written` is empty, so the identity
    // counts as known after an import.
    remember(std::make_shared<const AppConfig>(std::move(imported).value()), written);
    return answer;
}

}  // namespace orvik
