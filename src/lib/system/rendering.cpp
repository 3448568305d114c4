/*
 * Chooses the painting mode from a software-rendering setting first, then from a directory scan
 * that stops at the first usable node.
 */
#include "lib/system/rendering.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace orvik {

bool has_gpu_render_node(const std::string& dri_dir) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(dri_dir.c_str()), ::closedir);
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strncmp(entry->d_name, "renderD", 7) != 0) continue;
        const std::string node = dri_dir + "/" + entry->d_name;
        // A node can exist yet be closed to this user, so a matching name alone is not enough.
        if (::access(node.c_str(), R_OK | W_OK) == 0) return true;
    }
    return false;
}

bool paint_without_compositing(const char* always_software, const std::string& dri_dir) {
    // "1" and even "false" return true here without a scan; null, "" and "0" go on to it.
    if (always_software && *always_software && std::strcmp(always_software, "0") != 0) return true;
    return !has_gpu_render_node(dri_dir);
}

}  // namespace orvik
