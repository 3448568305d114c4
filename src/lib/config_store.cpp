/*
 * Finds, reads, checks and replaces the application's configuration file. Loading reads the text,
 * requires valid UTF-8, parses it and records the file's stat signature as known good. Saving
 * holds a process-wide mutex, moves an existing file that does not parse out of the way, then
 * renames a flushed temporary file over the path. The signature is shared by both routes, so a
 * save can skip parsing a file that has not changed. Import is a parse followed by a save; export
 * writes the stored text, or the defaults, straight to its target.
 */
#include "config_store.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "system_error.hpp"

namespace orvik {
namespace {

constexpr const char* kInvalidUtf8Text = "stream did not contain valid UTF-8";

std::mutex& config_write_mutex() {
    static std::mutex mutex;
    return mutex;
}

// "/a/b/x" gives "/a/b", "/x" gives "/" and "x" gives ".". Without the last case, a caller
// appending "/name" would end up in the root directory.
std::string parent_directory(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Follows links, so a dangling link counts as absent, as does a path that stat cannot reach.
bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// A direct whole-file write (created or replaced), as used for backups.
Status write_file(const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(last_system_error_text());
    Status written = write_all(fd, content);
    // A delayed write error may surface only at close. It replaces a success but never an earlier
    // error, which is nearer the cause.
    if (::close(fd) != 0 && written) written = fail(last_system_error_text());
    return written;
}

// Moves a file that no longer reads as a configuration out of the way, to
// orvik.json.unreadable-{unix seconds}, never over an earlier such file.
Status keep_aside(const std::string& path) {
    const std::string base = path + ".unreadable-" + std::to_string(std::time(nullptr));
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // With base "f.unreadable-100" the names tried are that, then "f.unreadable-100-1", up to
        // "-999".
        const std::string aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        // The flag makes the existence check and the move one step, so a file appearing in between
        // is not overwritten.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            return ok_status();
        }
        if (errno == EEXIST) continue;
        if (errno == EINVAL || errno == ENOSYS) {
            // File systems without no-replace renames: check, then rename.
            if (file_exists(aside)) continue;
            if (::rename(path.c_str(), aside.c_str()) == 0) return ok_status();
        }
        return fail(last_system_error_text());
    }
    return fail(system_error_text(EEXIST));
}

// The file as it stood when it last read (or was written) as a valid
// configuration. Checking a large file on every save costs as much as a
// load; a file whose identity, size and change time are unchanged since it
// was known good need not be read again.
struct FileSignature {
    dev_t device = 0;
    ino_t inode = 0;
    // No real file has size -1, so a default-built signature matches nothing and means "none
    // known".
    off_t size = -1;
    // Change time rather than modification time, because programs can set the latter back to an
    // old value.
    struct timespec changed {};
    std::string path;

    bool operator==(const FileSignature& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec &&
               path == other.path;
    }
};

// Separate from the write mutex because load_config() updates the signature without holding that
// one.
std::mutex& known_good_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The reference is to shared state: hold known_good_mutex() for as long as it is used.
FileSignature& known_good() {
    static FileSignature signature;
    return signature;
}

std::optional<FileSignature> signature_of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileSignature{info.st_dev, info.st_ino, info.st_size, info.st_ctim, path};
}

// Call only after the path has parsed or been written. If stat fails, the record is cleared, which
// merely costs the next save a full parse.
void remember_good(const std::string& path) {
    auto signature = signature_of(path);
    std::lock_guard<std::mutex> lock(known_good_mutex());
    known_good() = signature ? *signature : FileSignature{};
}

// A matching signature answers without reading. Otherwise the file is read and parsed, and a read
// error counts as "no" just as a parse error does. The mutex is released before that slow part.
bool reads_as_configuration(const std::string& path) {
    if (auto signature = signature_of(path)) {
        std::lock_guard<std::mutex> lock(known_good_mutex());
        if (*signature == known_good()) return true;
    }
    auto text = read_text_file(path);
    return text.ok() && read_app_config(text.value()).ok();
}

}  // namespace

// Decodes each sequence to its code point, since some ill-formed input shows only in the value.
// For C3 A9 the lead gives 3, then (3 << 6) | 0x29 = 0xE9, which is accepted. Empty text is valid.
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t code;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            // A continuation byte without a lead (0x80 to 0xBF), or a byte from 0xF8 up.
            return false;
        }
        // A sequence cut off by the end of the text; tested first so the loop below stays in
        // bounds.
        if (i + length > n) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
            (length == 4 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            // C0 AF decodes to 0x2F, below 0x80, so it is overlong; ED A0 80 decodes to 0xD800, a
            // surrogate.
            return false;
        }
        i += length;
    }
    return true;
}

Result<std::string> config_directory() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else if (home && home[0] != '\0') {
        base = std::string(home) + "/.config";
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        base = std::string(entry->pw_dir) + "/.config";
    } else {
        return fail("unknown path");
    }
    const std::string directory = base + "/" + kApplicationIdentifier;
    // The error_code overload reports failure through the Result instead of throwing; a directory
    // that already exists is no error.
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return fail(system_error_text(error.value()));
    return directory;
}

Result<std::string> config_path() {
    auto directory = config_directory();
    if (!directory) return fail(directory.error());
    return directory.value() + "/" + kConfigFileName;
}

Result<std::string> read_text_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(last_system_error_text());
    // Read straight into a buffer of the file's size; a file that grows
    // meanwhile is still read to its end.
    struct stat info {};
    std::size_t capacity = 1 << 16;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        // The spare byte leaves room for the read that returns 0. A 100-byte file gets 101 bytes,
        // so end of file is seen without doubling the buffer.
        capacity = static_cast<std::size_t>(info.st_size) + 1;
    }
    std::string text(capacity, '\0');
    std::size_t length = 0;
    while (true) {
        // A read into zero bytes would return 0 and pass for end of file, so the buffer must grow
        // first.
        if (length == text.size()) text.resize(text.size() * 2);
        const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Taken before close, which may change errno.
            const std::string error = last_system_error_text();
            ::close(fd);
            return fail(error);
        }
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(length);
    if (!is_valid_utf8(text)) return fail(kInvalidUtf8Text);
    return text;
}

// An empty optional means there is no file; an existing empty file gives an empty string instead.
Result<std::optional<std::string>> read_config_text(const std::string& path) {
    if (!file_exists(path)) return std::optional<std::string>{};
    auto text = read_text_file(path);
    if (!text) return fail(text.error());
    return std::optional<std::string>(std::move(text).value());
}

Status write_file_atomically(const std::string& link_or_path, const std::string& content) {
    // A configuration kept elsewhere (a dotfiles folder, say) and linked in
    // stays a link: the file it points to is the one replaced.
    std::string path = link_or_path;
    struct stat link_info {};
    if (::lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
        // rename replaces a link itself, not its target, so the target's path must be used from
        // here on.
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            path = resolved;
            std::free(resolved);
        }
    }
    static std::atomic<unsigned> sequence{0};
    // Placed beside the target because rename cannot cross file systems. Process id and counter
    // keep concurrent writers on different names.
    const std::string temporary = parent_directory(path) + "/.orvik.json.tmp-" +
                                  std::to_string(::getpid()) + "-" + std::to_string(++sequence);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail(last_system_error_text());

    // For use only while fd is open. The argument is evaluated before the call, so errno is read
    // before close and unlink can alter it.
    auto abandon = [&](std::string error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(std::move(error));
    };

    // A replaced file keeps its permission bits, as an in-place write would.
    struct stat existing {};
    // A new file keeps the mode open gave it, 0666 less the umask.
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(fd, existing.st_mode & 07777);
    }
    if (auto written = write_all(fd, content); !written) return abandon(written.error());
    // Contents must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    if (::fsync(fd) != 0) return abandon(last_system_error_text());
    if (::close(fd) != 0) {
        // The descriptor must not be closed again after a failed close, so cleanup is done here
        // rather than through abandon.
        const int error_number = errno;
        ::unlink(temporary.c_str());
        return fail(system_error_text(error_number));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error_number = errno;
        ::unlink(temporary.c_str());
        return fail(system_error_text(error_number));
    }
    // Make the rename itself durable; a failure here loses nothing.
    const int directory =
        ::open(parent_directory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return ok_status();
}

ConfigWriteLock lock_config_writes() { return ConfigWriteLock(config_write_mutex()); }

// The lock argument is the caller's proof of holding the mutex; its state is not tested.
Status store_config_locked(const ConfigWriteLock&, const std::string& path,
                           const AppConfig& config) {
    const std::string text = write_app_config(config);
    if (file_exists(path) && !reads_as_configuration(path)) {
        // Stopping here leaves the unreadable file in place instead of overwriting its contents.
        if (auto kept = keep_aside(path); !kept) return kept;
    }
    auto written = write_file_atomically(path, text);
    if (written) remember_good(path);
    return written;
}

Result<AppConfig> load_config() {
    auto path = config_path();
    if (!path) return fail(path.error());
    auto text = read_config_text(path.value());
    if (!text) return fail(text.error());
    // Defaults are returned without being written; the file first appears on a save.
    if (!text.value()) return default_app_config();
    auto config = read_app_config(*text.value());
    if (!config) return fail("配置文件解析失败: " + config.error());
    remember_good(path.value());
    return config;
}

Status save_config(const AppConfig& config) {
    auto path = config_path();
    if (!path) return fail(path.error());
    auto held = lock_config_writes();
    return store_config_locked(held, path.value(), config);
}

// The text is copied without parsing, so a file that is valid UTF-8 but not a valid configuration
// is exported as it stands.
Status export_config(const std::string& target_path) {
    auto path = config_path();
    if (!path) return fail(path.error());
    auto text = read_config_text(path.value());
    if (!text) return fail(text.error());
    const std::string content =
        text.value() ? *text.value() : write_app_config(default_app_config());
    return write_file(target_path, content);
}

// The source is parsed in full before anything is stored, so a bad one leaves the current
// configuration alone.
Result<AppConfig> import_config(const std::string& source_path) {
    auto text = read_text_file(source_path);
    if (!text) return fail("无法读取文件: " + text.error());
    auto config = read_app_config(text.value());
    if (!config) return fail("配置文件格式不正确: " + config.error());
    if (auto saved = save_config(config.value()); !saved) return fail(saved.error());
    return config;
}

}  // namespace orvik
