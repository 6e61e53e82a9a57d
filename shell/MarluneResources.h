#pragma once

#include "platform/DialogTemplate.h"

namespace marlune {

// The program's resources: the drop window's dialog template and the application icon.
const ResourceScript& marluneResources();

} // namespace marlune
