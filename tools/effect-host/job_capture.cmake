# The capture jobs drive libcaprion.so and libventaro.so; they read and write WAV files through
# AudioFile.h (libsndfile, linked by the host).
set(EFFECT_HOST_JOB_PLUGINS caprion ventaro)
