// Symbols of the parameter-storage library that its users may call; everything else is hidden.
#pragma once

#define KORPARAM_EXPORT __attribute__((visibility("default")))
