#pragma once

// The configuration's files on disk: what stands at a path, a regular file's
// whole text with the identity it had while it was read, and the atomic
// replacement every write of orvik.json goes through. Failures carry the
// system's text; nothing here knows what a configuration is.

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/base/result.hpp"

namespace orvik {

// What a write begun after the program was told to stop fails with.
inline constexpr const char* kStoppingText = "Orvik is stopping; nothing was written";

// What a file that is not UTF-8 text reads as.
inline constexpr const char* kInvalidUtf8Text = "stream did not contain valid UTF-8";

// What identifies one state of the file: a rewrite in place, a rename over
// it or a touch all change at least one of these.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec modified {};
    struct timespec changed {};
    bool operator==(const FileIdentity& other) const;
};

FileIdentity identity_of(const struct stat& info);

// The folder `path` lies in: "." for a bare name, "/" for one at the root.
std::string parent_directory(const std::string& path);

// What stands at the path: nothing (no configuration yet), a regular file,
// or an error. Only a missing final path means "nothing"; a link whose
// target is missing, a link loop or a folder that may not be searched are
// errors, so the link is never replaced by a fresh default file. Anything
// but a regular file is refused before it is opened: a FIFO would block the
// reader (and every writer waiting behind it) forever.
struct Presence {
    bool exists = false;
    struct stat info {};
};
Result<Presence> presence_of(const std::string& path);

// A regular file's whole text together with the identity it had while it was
// read; a file changed during the read is read again.
struct FileText {
    std::string text;
    FileIdentity identity;
};
Result<FileText> read_regular_file(const std::string& path);

// Reads a whole file as UTF-8 text; errors are system error texts.
Result<std::string> read_text_file(const std::string& path);
// The text of orvik.json, or nothing when the file does not exist. Any other
// failure to reach it (a link loop, a dangling link, no permission, not a
// regular file) is an error.
Result<std::optional<std::string>> read_config_text(const std::string& path);

// Whether anything stands at the path, a dangling link included.
bool path_exists(const std::string& path);

// A direct whole-file write (created or replaced), as used for exports.
Status write_file(const std::string& path, const std::string& content);

// Moves a file that no longer reads as a configuration out of the way, to
// {path}.unreadable-{unix seconds}, never over an earlier such file.
Status keep_aside(const std::string& path);

// The file a write replaces: the path itself, or the target of a link. A
// link whose target cannot be reached is an error, never replaced.
Result<std::string> write_target(const std::string& path);

// Writes `content` to a new file in the same directory, flushes it and
// renames it over `path`; on failure nothing is left behind. The new file is
// ".{name}.tmp-{pid}-{sequence}" beside the file it replaces. A link stays a
// link and the file it points to is replaced; a link whose target cannot be
// reached is an error. Answers the identity of the new file after the rename
// (a rename changes the file's change time).
Result<FileIdentity> replace_file(const std::string& link_or_path, const std::string& content);

// A file replace_file_pieces wrote.
struct ReplacedFile {
    FileIdentity identity;
    // The file's modification time was set to just before the moment it
    // replaced the old one: any later change of it by anyone, however soon,
    // gives it a later time, so its identity alone tells whether it is still
    // the file that was written. (False on a file system that refused the
    // time; the caller must then compare contents.)
    bool distinct = false;
};
// The same as replace_file for content given in pieces (written with one
// gathered write each), marked as above.
Result<ReplacedFile> replace_file_pieces(const std::string& link_or_path,
                                         std::span<const std::string_view> pieces);
// The same, for callers that need no identity.
Status write_file_atomically(const std::string& path, const std::string& content);

// The process named by a temporary file of replace_file
// (".{name}.tmp-{pid}-{sequence}"); nothing for any other name.
std::optional<pid_t> temporary_owner(std::string_view name);

// Removes the temporary files of writes whose process was killed before its
// rename: those of processes that no longer exist, and this process's own
// that it is not writing now. Other Orvik processes' writes in progress are
// left alone.
void remove_stale_temporaries(const std::string& directory);

// For a program that is stopping: no write begins any more, writes in
// progress are waited for up to `wait`, and the temporary files of those
// still unfinished then are removed. Answers whether all had finished.
bool finish_file_writes(std::chrono::milliseconds wait);

}  // namespace orvik
