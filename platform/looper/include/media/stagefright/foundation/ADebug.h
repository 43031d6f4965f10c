// Checks for media-foundation code: the CHECK family of <android-base/logging.h>.
#pragma once

#include <android-base/logging.h>

#define TRESPASS(...) LOG(FATAL) << "Should not be here. " __VA_ARGS__
