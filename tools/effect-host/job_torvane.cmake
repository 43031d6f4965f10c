# The spatializer job drives libtorvane.so. When the engine stand-in is built, the job also writes
# the spatial-audio engine's data files under the device root when they are missing, in that
# stand-in's format (EFFECT_HOST_HAS_KASOUNDSA).
set(EFFECT_HOST_JOB_PLUGINS torvane)
set(EFFECT_HOST_JOB_OPTIONAL_LIBRARIES kasoundsa)
