# The capture jobs read and write WAV files with libsndfile.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
target_link_libraries(effect-host PRIVATE PkgConfig::SNDFILE)
