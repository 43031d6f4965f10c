// Marks what libhelmsic exports beside its entry points: the hardware chain's own classes.
// Everything else the plug-in carries from the platform and the outside libraries stays hidden.
#pragma once

#define HELMSIC_EXPORT __attribute__((visibility("default")))
