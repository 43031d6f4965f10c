# The spatializer job writes the spatial-audio engine's data files under the device root when they
# are missing, in the engine stand-in's format.
if(TARGET kasoundsa)
  target_link_libraries(effect-host PRIVATE kasoundsa)
  target_compile_definitions(effect-host PRIVATE EFFECT_HOST_HAS_KASOUNDSA=1)
endif()
