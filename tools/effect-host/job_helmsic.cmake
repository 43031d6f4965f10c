# The helmsic job sets the media-service stand-in's answers, builds a parameter-value list and
# reads the chain flavour of the DSP library stand-in's recorder (found with dlsym at run time).
foreach(lib IN ITEMS qvshal korparamstorage obtgefar_chain_headers)
  if(TARGET ${lib})
    target_link_libraries(effect-host PRIVATE ${lib})
  endif()
endforeach()
if(TARGET helmsic)
  add_dependencies(effect-host helmsic)
endif()
