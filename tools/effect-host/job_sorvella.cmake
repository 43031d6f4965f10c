# The sorvella job reads the legacy DSP stand-in's recorder (found with dlsym at run time).
if(TARGET obtgefar_legacy_headers)
  target_link_libraries(effect-host PRIVATE obtgefar_legacy_headers)
endif()
