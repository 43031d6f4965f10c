// The drivers alive in this process, so that a library callback reaches only a driver that
// still exists, and a driver's destructor waits for callbacks already working inside it.
#pragma once

namespace vexal {

class OdspDriver;

namespace registry {

// Adds a new driver; returns the number of other drivers alive.
int add(const OdspDriver* driver);
// Marks one callback inside driver: false (nothing marked) when the driver is not alive.
bool acquire(const OdspDriver* driver);
void release(const OdspDriver* driver);
// Keeps new callbacks out of driver and waits for those inside it; then forgets it.
void retire(const OdspDriver* driver);

}  // namespace registry
}  // namespace vexal
