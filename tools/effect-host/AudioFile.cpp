#include "AudioFile.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace effect_host {

bool readWav(const std::string& path, Audio* audio, std::string* error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        *error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    audio->sampleRate = info.samplerate;
    audio->channels = info.channels;
    audio->samples.resize(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t read = sf_readf_float(file, audio->samples.data(), info.frames);
    audio->samples.resize(static_cast<size_t>(read) * info.channels);
    sf_close(file);
    return true;
}

bool writeWav(const std::string& path, const Audio& audio, std::string* error) {
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = audio.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        *error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const sf_count_t frames = static_cast<sf_count_t>(audio.samples.size() / audio.channels);
    const bool ok = sf_writef_float(file, audio.samples.data(), frames) == frames;
    sf_close(file);
    if (!ok) *error = "short write to " + path;
    return ok;
}

namespace {

std::string cannotWrite(const std::string& path, const std::string& why) {
    std::string text = "cannot write ";
    text.append(path).append(": ").append(why);
    return text;
}

}  // namespace

std::string outputPathProblem(const std::string& path) {
    if (path.empty()) return "the output file name is empty";
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return cannotWrite(path, "it is a folder");
        if (access(path.c_str(), W_OK) != 0) return cannotWrite(path, std::strerror(errno));
        return {};
    }
    if (errno != ENOENT) return cannotWrite(path, std::strerror(errno));
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return cannotWrite(path, "the folder " + folder + " does not exist");
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) return cannotWrite(path, std::strerror(errno));
    return {};
}

}  // namespace effect_host
