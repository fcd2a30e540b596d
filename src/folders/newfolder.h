// A new folder made without the window: the template unpacked under the folder's name, the
// folder scripts run on it and the company row written, as the new-folder wizard does for the
// administrator.
#pragma once

#include <string>

#include "core/value.h"

namespace nav {

// True for the characters a folder name may not hold (the double quote, * / < > ? \ | :, control characters).
bool IsForbiddenFolderNameChar(char32_t c);

// Creates `dir`/`name`.N3E from the template of `programDir` (ending with "/"), its first
// fiscal year beginning on `start`.  Refused before anything is written when the name is
// blank or holds a forbidden character, or when a folder or a folder archive of that name is
// already there.  Throws std::runtime_error with a French message.
std::string CreateFolderFile(const std::string& dir, const std::string& name, Date start, const std::string& programDir);

}  // namespace nav
