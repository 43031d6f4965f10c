// Marks what a capture plug-in exports beside its entry points: the effect's own classes and
// functions. Everything else in a plug-in (framework, platform, outside libraries, the helpers
// under capture-common) stays hidden.
#pragma once

#define CAPTURE_EXPORT __attribute__((visibility("default")))
