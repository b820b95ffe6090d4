#pragma once

#include <QString>

namespace platform {

/// Folder of the running executable, found without an application object.
QString executable_dir();

} // namespace platform
