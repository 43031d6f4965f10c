cmake_minimum_required(VERSION 3.25)
# Fails unless the plug-in exports its entry points, the data named for the host and its own and
# its framework's classes, and nothing else (no platform or outside stand-in code).
# cmake -DNM=<nm> -DPLUGIN=<libtorvane.so> -P CheckExports.cmake
execute_process(COMMAND ${NM} -D --defined-only -C -j ${PLUGIN}
                OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR listing STREQUAL "")
  message(FATAL_ERROR "${NM} gave nothing for ${PLUGIN}")
endif()
string(REPLACE "\n" ";" symbols "${listing}")

set(plain createEffect queryEffect destroyEffect isUuidSupport updateSpatializerType
    saveEffectParam restoreEffectParam dump_spatializer_switch mVxlSpatializerAdapter
    mDiVorirAdapter)
set(ownClass "^((typeinfo |typeinfo name |vtable )for |non-virtual thunk to )?(aidl::obt::effects::|vexal::IEffectVxl)")
set(required ${plain}
    "aidl::obt::effects::Spatializer::kDescriptor"
    "aidl::obt::effects::Spatializer::kSpatializerName[abi:cxx11]"
    "vtable for aidl::obt::effects::EffectImpl"
    "typeinfo for aidl::obt::effects::VxlEffectContext"
    "aidl::obt::effects::VxlEffectContext::~VxlEffectContext()"
    "aidl::obt::effects::EffectContext::getCommon()")

set(failures "")
foreach(symbol IN LISTS symbols)
  if(symbol STREQUAL "" OR symbol IN_LIST plain OR symbol MATCHES "${ownClass}")
    continue()
  endif()
  string(APPEND failures "  exported, not its own: ${symbol}\n")
endforeach()
foreach(symbol IN LISTS required)
  if(NOT symbol IN_LIST symbols)
    string(APPEND failures "  missing: ${symbol}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${PLUGIN}:\n${failures}")
endif()
