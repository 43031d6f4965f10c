// Test hooks of the process property store.
#pragma once

#include <string>

namespace platform {

// Empties the in-memory store, as a restart of the process would.
// keepPersisted = true: the persist.* file stays, and the next property access reloads it.
// keepPersisted = false: the persist.* file is deleted as well (a factory-fresh device).
void resetPropertiesForTest(bool keepPersisted);

// The file that holds persist.* properties: one "key=value" line each, under the device root.
std::string persistentPropertyFile();

}  // namespace platform
