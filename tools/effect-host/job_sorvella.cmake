# The sorvella job calls the legacy library record and reads the legacy DSP stand-in's recorder
# (found with dlsym at run time).
set(EFFECT_HOST_JOB_PLUGINS sorvella)
set(EFFECT_HOST_JOB_LIBRARIES platform_legacy_effect obtgefar_legacy_headers)
