// Audio in and out of the host's jobs: interleaved float samples, WAV files through libsndfile.
#pragma once

#include <string>
#include <vector>

namespace effect_host {

struct Audio {
    int sampleRate = 48000;
    int channels = 0;
    std::vector<float> samples;  // interleaved
};

// Reads a sound file (any format libsndfile knows) as float. False, with why in *error, when it
// cannot be read.
bool readWav(const std::string& path, Audio* audio, std::string* error);

// Writes a 32-bit float WAV file. False, with why in *error, when it cannot be written whole.
bool writeWav(const std::string& path, const Audio& audio, std::string* error);

// Empty when `path` can be written (created or replaced); otherwise why not, in one line. For a
// check before a job runs, so that a long run does not end in nothing.
std::string outputPathProblem(const std::string& path);

}  // namespace effect_host
