#pragma once

// New project folders: made inside a parent the user chose, optionally as a
// copy of a template folder, and the templates a templates folder offers.

#include <string>
#include <vector>

#include "lib/base/result.hpp"

namespace orvik {

// `name` inside `parent`, made anew (never an existing folder), with the
// files of `template_folder` copied in when one is given (copied, not
// linked; links inside the template stay links). Nothing is left behind when
// a step fails. Errors: folderNameInvalid (empty, ".", "..", a "/" or a NUL),
// folderNotAbsolute (the parent), folderExists, folderCreateFailed (the
// system's text), templateCopyFailed (the system's text).
Result<std::string> create_project_folder(const std::string& parent, const std::string& name,
                                          const std::string& template_folder);

// The folders inside `folder`, by name in byte order; hidden ones left out.
// A folder that cannot be read has none.
std::vector<std::string> list_templates(const std::string& folder);

}  // namespace orvik
