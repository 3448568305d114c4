/*
 * Serves one page's loads, saves and imports, remembering the document the page last held and the
 * identity of the file that went with it. A save compares that identity with the file's present
 * one to choose between writing the page's document and merging it with changes made elsewhere.
 * Each operation holds mutex_ over the remembered pair; save and import then take the write lock,
 * always in that order.
 */
#include "config_window.hpp"

#include "config_merge.hpp"

namespace orvik {

WindowConfig::WindowConfig(EventEmitter emit) : emit_(std::move(emit)) {}

// An empty outer optional means the file's identity is unknown or the page is out of step with it;
// the next save then merges if it can read the file.
void WindowConfig::remember(ConfigSnapshot base,
                            std::optional<std::optional<FileIdentity>> identity) {
    base_ = std::move(base);
    base_file_ = std::move(identity);
}

Result<std::string> WindowConfig::load() {
    auto path = config_path();
    if (!path) return fail(path.error());
    std::lock_guard<std::mutex> serial(mutex_);
    auto read = read_identified_config(path.value(), "配置文件解析失败: ");
    if (!read) return fail(read.error());
    std::string text = write_app_config_for_page(*read->config);
    remember(read->config, read->identity);
    return text;
}

Status WindowConfig::save(AppConfig page) {
    auto path = config_path();
    if (!path) return fail(path.error());
    std::lock_guard<std::mutex> serial(mutex_);
    auto lock = lock_config_writes(path.value());
    if (!lock) return fail(lock.error());

    // A file that cannot be read as a configuration is left to the store,
    // which keeps it aside and writes the page's document, as it always has.
    auto current = read_identified_config(path.value());
    // Read under the write lock, so the identity compared here belongs to the contents merged
    // below.
    const bool changed_behind = current && base_ && base_file_ && *base_file_ != current->identity;
    // After a merge base_file_ is empty, so the next save merges again even if the file has not
    // moved: the page still lacks the other side's changes.
    const bool merge = current && base_ && (changed_behind || !base_file_);
    AppConfig stored;
    if (merge) {
        stored = merge_page_changes(*base_, page, *current->config);
    } else {
        stored = page;
        // The page's document replaces the file, so members kept as unknown are copied over or
        // they would be lost.
        if (current) carry_unknown_members(stored, current->config->unknown);
    }
    if (auto written = store_config_locked(lock.value(), path.value(), std::move(stored));
        !written) {
        return written;
    }
    // Reached only after a successful write; a failed one leaves the old base for the next
    // attempt.
    ConfigSnapshot saved = std::make_shared<const AppConfig>(std::move(page));
    if (merge) {
        // The page holds its own document, not the merge, until it loads again.
        remember(std::move(saved), std::nullopt);
        if (emit_) {
            // The file is already written, so a throwing handler must not turn the save into a
            // failure. mutex_ is still held during the call.
            try {
                emit_(kConfigUpdatedEvent, nullptr);
            } catch (...) {
            }
        }
        return ok_status();
    }
    // Taken before the write lock is released, so it describes the file just written. On failure
    // the identity stays unknown.
    auto identity = current_identity(path.value());
    remember(std::move(saved), identity ? std::optional<std::optional<FileIdentity>>(identity.value())
                                        : std::nullopt);
    return ok_status();
}

Result<std::string> WindowConfig::import(const std::string& source_path) {
    auto text = read_text_file(source_path);
    if (!text) return fail("无法读取文件: " + text.error());
    auto config = read_app_config(text.value());
    if (!config) return fail("配置文件格式不正确: " + config.error());
    auto path = config_path();
    if (!path) return fail(path.error());
    std::lock_guard<std::mutex> serial(mutex_);
    auto lock = lock_config_writes(path.value());
    if (!lock) return fail(lock.error());
    // The answer and the snapshot are both made before config is moved into the store.
    std::string answer = write_app_config_for_page(config.value());
    ConfigSnapshot imported = std::make_shared<const AppConfig>(config.value());
    if (auto written = store_config_locked(lock.value(), path.value(), std::move(config).value());
        !written) {
        return fail(written.error());
    }
    auto identity = current_identity(path.value());
    remember(std::move(imported), identity ? std::optional<std::optional<FileIdentity>>(identity.value())
                                           : std::nullopt);
    return answer;
}

}  // namespace orvik
