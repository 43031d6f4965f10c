# The capture jobs read and write WAV files through AudioFile.h (libsndfile, linked by the host).
