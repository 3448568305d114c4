#pragma once

// Whether this machine draws web content with a graphics processor. Where it
// cannot (no render node: virtual machines, remote and virtual displays, CI),
// compositing falls back to a software OpenGL that spends hundreds of
// milliseconds on every frame, and painting straight into the window is many
// times faster.

#include <string>

namespace orvik {

// True when `dri_dir` holds a render node ("renderD*") this process may open
// for reading and writing.
bool has_gpu_render_node(const std::string& dri_dir = "/dev/dri");

// True when web content should be painted without compositing: no render
// node, or Mesa told to render in software (LIBGL_ALWAYS_SOFTWARE set to
// anything but "" or "0").
bool paint_without_compositing(const char* always_software,
                               const std::string& dri_dir = "/dev/dri");

}  // namespace orvik
