// The processing chain's parameter codes and the DSP's ids for them.
//
// A code is four ASCII characters packed into an int32, the first in the lowest byte; a
// three-character code has a zero high byte. The table is built once, on the first lookup from
// any thread, and only read after that.
#pragma once

#include <cstdint>

#define VEXAL_DRIVER_EXPORT __attribute__((visibility("default")))

namespace vexal {

typedef int32_t OdspParameterId;

// Fills both maps, once; later calls return at once. Any thread.
VEXAL_DRIVER_EXPORT void init();
// The DSP id of code, or -1 for a code the table does not hold and for the codes the DSP does
// not take ('ver', 'vnbs').
VEXAL_DRIVER_EXPORT OdspParameterId odspParamIdForParam(int code);
// The code of a DSP id, or -1 for an id the table does not hold.
VEXAL_DRIVER_EXPORT int paramIdForOdspId(OdspParameterId id);

}  // namespace vexal
