# The helmsic job sets the media-service stand-in's answers, builds a parameter-value list and
# reads the chain flavour of the DSP library stand-in's recorder (found with dlsym at run time).
set(EFFECT_HOST_JOB_PLUGINS helmsic)
set(EFFECT_HOST_JOB_LIBRARIES qvshal korparamstorage obtgefar_chain_headers)
