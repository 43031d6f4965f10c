# obtgefar_flavour(<name> SOURCES ... FOLDER <folder under lib/> [HEADER_LIBS ...])
# One flavour of the libobtgefar.so stand-in, built from the calling folder:
#   <name>_headers  its include/ folder (the library's records and its test control header),
#                   with the shared recorder core and HEADER_LIBS;
#   <name>          libobtgefar.so in lib/<FOLDER>/: every flavour keeps the real library's file
#                   name, so each has a folder of its own.
function(obtgefar_flavour name)
  cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;HEADER_LIBS" ${ARGN})
  add_library(${name}_headers INTERFACE)
  target_include_directories(${name}_headers INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name}_headers INTERFACE obtgefar_common_headers ${ARG_HEADER_LIBS})

  find_package(Threads REQUIRED)
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${name}_headers PRIVATE Threads::Threads)
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME obtgefar
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/${ARG_FOLDER}
    CXX_VISIBILITY_PRESET hidden)
endfunction()
