// The spatializer job: renders a multichannel WAV file (or a generated 5.1, 7.1 or 7.1.4 signal)
// to a stereo WAV file through libtorvane's queues, block by block as the audio framework does
// (write, wake, status record, output), with the engine chosen on the command line, an optional
// engine switch at a given time, optional head-tracking data and speaker rotation. It prints the
// descriptor, a summary of each status record and marks the fade passes of the switch.
#include <aidl/android/hardware/audio/effect/CommandId.h>
#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <dlfcn.h>
#include <fmq/AidlMessageQueue.h>
#include <fmq/EventFlag.h>
#include <platform/DeviceRoot.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#if EFFECT_HOST_HAS_KASOUNDSA
#include <KasoundsaFiles.h>
#endif

#include "AudioFile.h"
#include "DescriptorText.h"
#include "Jobs.h"
#include "VendorRecord.h"

namespace {

using ::aidl::android::hardware::audio::effect::CommandId;
using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::android::hardware::common::fmq::SynchronizedReadWrite;
using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::AudioFormatType;
using ::aidl::android::media::audio::common::PcmType;
using effect_host::Audio;
using effect_host::IEffect;
using effect_host::PluginLibrary;

using StatusMQ = ::android::AidlMessageQueue<IEffect::Status, SynchronizedReadWrite>;
using DataMQ = ::android::AidlMessageQueue<float, SynchronizedReadWrite>;

constexpr const char* kPluginFileName = "libtorvane.so";
constexpr const char* kImplUuid = "bb8c97a8-cc6c-11ec-9d64-0242ac120002";
constexpr uint32_t kDataMqNotEmpty = 0x800;
constexpr int64_t kStatusWaitNs = 5'000'000'000;
constexpr int64_t kFramesPerBlock = 960;  // 20 ms at 48 kHz
constexpr int kSampleRateHz = 48000;
constexpr int kFadeOutBlocks = 5;
constexpr int kFadeInBlocks = 6;
// Vendor parameter ids of the spatializer.
constexpr int32_t kParamHeadTracking = 6;
constexpr int32_t kParamEngine = 0x120;
constexpr int32_t kParamRotation = 0x130;

struct Options {
    std::string pluginPath;
    std::string inputPath;  // empty: a generated signal
    std::string outputPath = "torvane-out.wav";
    int generatedChannels = 6;
    double generatedSeconds = 2.0;
    int engine = 1;                       // 1: spatial-audio engine and sound effect; 0: supplier
    std::optional<double> switchSeconds;  // switch to the other engine at this time
    std::optional<std::vector<float>> headTracking;
    std::optional<int> rotation;
};

int32_t layoutOf(int channels) {
    switch (channels) {
        case 6:
            return AudioChannelLayout::LAYOUT_5POINT1;
        case 8:
            return AudioChannelLayout::LAYOUT_7POINT1;
        case 12:
            return AudioChannelLayout::LAYOUT_7POINT1POINT4;
        default:
            return 0;
    }
}

// A tone per channel, each its own pitch, at a quarter of full scale.
Audio generate(int channels, double seconds) {
    Audio audio;
    audio.channels = channels;
    const auto frames = static_cast<size_t>(kSampleRateHz * seconds);
    audio.samples.resize(frames * channels);
    for (size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double hz = 110.0 * (c + 2);
            audio.samples[f * channels + c] =
                static_cast<float>(0.25 * std::sin(2.0 * M_PI * hz * f / kSampleRateHz));
        }
    }
    return audio;
}

// The engine's data files, written when missing (a real device has them).
void ensureEngineFiles(std::ostream& out) {
#if EFFECT_HOST_HAS_KASOUNDSA
    const std::string model = platform::devicePath("/vendor/etc/hrtf5c.bin");
    const std::string config = platform::devicePath("/odm/etc/audio/kasoundsa_spk_config.bin");
    struct stat st {};
    if (stat(model.c_str(), &st) != 0 && platform::ensureParentDirectory(model) &&
        kasoundsa_files::writeModelFile(model)) {
        out << "  wrote the engine model " << model << "\n";
    }
    if (stat(config.c_str(), &st) != 0 && platform::ensureParentDirectory(config) &&
        kasoundsa_files::writeConfigFile(config)) {
        out << "  wrote the speaker configuration " << config << "\n";
    }
#else
    (void)out;
#endif
}

Parameter vendorParameter(int32_t id, const void* value, uint32_t valueBytes) {
    return Parameter::make<Parameter::specific>(
        Parameter::Specific::make<Parameter::Specific::vendorEffect>(
            effect_host::vendorExtension(effect_host::vendorParamRecord(id, value, valueBytes))));
}

bool setVendor(IEffect& effect, const char* what, int32_t id, const void* value, uint32_t bytes,
               std::ostream& out) {
    const auto status = effect.setParameter(vendorParameter(id, value, bytes));
    out << "  " << what << ": " << (status.isOk() ? "ok" : status.getDescription()) << "\n";
    return status.isOk();
}

double levelDb(const std::vector<float>& samples) {
    double sum = 0.0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    const double rms = samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
    return rms > 0.0 ? 20.0 * std::log10(rms) : -120.0;
}

// Sets the process-wide engine choice before any instance exists, so the run starts steady.
void chooseEngine(const std::string& pluginPath, int engine) {
    void* handle = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return;
    using Update = void (*)(int);
    if (auto update = reinterpret_cast<Update>(dlsym(handle, "updateSpatializerType"))) {
        update(engine);
    }
    dlclose(handle);
}

int fail(const std::string& why) {
    std::cerr << "torvane: " << why << "\n";
    return 1;
}

int runJob(const PluginLibrary& plugin, const Options& options, std::ostream& out) {
    if (const std::string problem = effect_host::outputPathProblem(options.outputPath);
        !problem.empty()) {
        return fail(problem);
    }
    Audio input;
    if (options.inputPath.empty()) {
        input = generate(options.generatedChannels, options.generatedSeconds);
        out << "  input: generated " << input.channels << "-channel tones, "
            << input.samples.size() / input.channels << " frames at " << input.sampleRate
            << " Hz\n";
    } else {
        std::string error;
        if (!effect_host::readWav(options.inputPath, &input, &error)) return fail(error);
        out << "  input: " << options.inputPath << ", " << input.channels << " channels at "
            << input.sampleRate << " Hz\n";
    }
    const int32_t layout = layoutOf(input.channels);
    if (layout == 0) {
        return fail(std::to_string(input.channels) +
                    " channels: the spatializer takes 5.1 (6), 7.1 (8) or 7.1.4 (12)");
    }
    const auto uuid = effect_host::parseUuid(kImplUuid);
    effect_host::Descriptor descriptor;
    if (!uuid || plugin.queryEffect()(&*uuid, &descriptor) != EX_NONE) {
        return fail("queryEffect found no spatializer");
    }
    effect_host::printDescriptor(descriptor, out);
    ensureEngineFiles(out);
    chooseEngine(plugin.path(), options.engine);
    out << "  engine: "
        << (options.engine == 1 ? "varnok (spatial-audio engine, sound effect)"
                                : "vexal (supplier's spatializer)")
        << "\n";

    std::shared_ptr<IEffect> effect;
    if (plugin.createEffect()(&*uuid, &effect) != EX_NONE || !effect) {
        return fail("createEffect failed");
    }
    Parameter::Common common;
    for (auto* config : {&common.input, &common.output}) {
        config->base.sampleRate = input.sampleRate;
        config->base.format.type = AudioFormatType::PCM;
        config->base.format.pcm = PcmType::FLOAT_32_BIT;
        config->frameCount = kFramesPerBlock;
    }
    common.input.base.channelMask =
        AudioChannelLayout::make<AudioChannelLayout::layoutMask>(layout);
    common.output.base.channelMask =
        AudioChannelLayout::make<AudioChannelLayout::layoutMask>(AudioChannelLayout::LAYOUT_STEREO);
    IEffect::OpenEffectReturn ret;
    if (const auto status = effect->open(common, std::nullopt, &ret); !status.isOk()) {
        return fail("open: " + status.getDescription());
    }
    StatusMQ statusMQ(ret.statusMQ, false);
    DataMQ inputMQ(ret.inputDataMQ, false);
    DataMQ outputMQ(ret.outputDataMQ, false);
    ::android::hardware::EventFlag* flag = nullptr;
    bool ok = statusMQ.isValid() && inputMQ.isValid() && outputMQ.isValid() &&
              ::android::hardware::EventFlag::createEventFlag(statusMQ.getEventFlagWord(), &flag) ==
                  ::android::OK;
    if (ok && options.headTracking) {
        ok = setVendor(*effect, "head-tracking data", kParamHeadTracking,
                       options.headTracking->data(), 24, out);
    }
    if (ok && options.rotation) {
        ok = setVendor(*effect, "speaker rotation", kParamRotation, &*options.rotation, 4, out);
    }
    ok = ok && effect->command(CommandId::START).isOk();

    const size_t blockSamples = static_cast<size_t>(kFramesPerBlock) * input.channels;
    const size_t blocks = (input.samples.size() + blockSamples - 1) / blockSamples;
    // The block before which the switch is asked for; none without --switch-at.
    const size_t switchBlock =
        options.switchSeconds
            ? static_cast<size_t>(*options.switchSeconds * input.sampleRate / kFramesPerBlock)
            : SIZE_MAX;
    std::vector<float> block(blockSamples), produced, output;
    for (size_t b = 0; ok && b < blocks; ++b) {
        if (b == switchBlock) {
            const int32_t other = options.engine == 1 ? 0 : 1;
            setVendor(*effect, other == 0 ? "switch to vexal" : "switch to varnok", kParamEngine,
                      &other, 4, out);
        }
        const size_t offset = b * blockSamples;
        const size_t count = std::min(blockSamples, input.samples.size() - offset);
        std::fill(block.begin(), block.end(), 0.0f);
        std::copy_n(input.samples.begin() + offset, count, block.begin());
        IEffect::Status status{};
        if (!inputMQ.write(block.data(), block.size()) ||
            flag->wake(kDataMqNotEmpty) != ::android::OK ||
            !statusMQ.readBlocking(&status, 1, kStatusWaitNs)) {
            out << "  block " << b << ": no status record\n";
            ok = false;
            break;
        }
        produced.assign(outputMQ.availableToRead(), 0.0f);
        if (!produced.empty()) outputMQ.read(produced.data(), produced.size());
        output.insert(output.end(), produced.begin(), produced.end());
        out << "  block " << std::setw(3) << b << ": status " << status.status << ", consumed "
            << status.fmqConsumed << ", produced " << status.fmqProduced << ", level " << std::fixed
            << std::setprecision(1) << levelDb(produced) << " dBFS";
        if (b >= switchBlock) {
            const size_t pass = b - switchBlock;
            if (pass < kFadeOutBlocks) {
                out << "  fade-out " << pass + 1 << "/" << kFadeOutBlocks;
            } else if (pass < kFadeOutBlocks + kFadeInBlocks) {
                out << "  fade-in " << pass - kFadeOutBlocks + 1 << "/" << kFadeInBlocks;
            }
        }
        out << "\n";
    }
    effect->command(CommandId::STOP);
    effect->close();
    if (flag != nullptr) ::android::hardware::EventFlag::deleteEventFlag(&flag);
    plugin.destroyEffect()(effect);
    if (!ok) return fail("the run did not complete");
    Audio stereo;
    stereo.sampleRate = input.sampleRate;
    stereo.channels = 2;
    stereo.samples = std::move(output);
    std::string error;
    if (!effect_host::writeWav(options.outputPath, stereo, &error)) return fail(error);
    out << "  output: " << options.outputPath << ", " << stereo.samples.size() / 2
        << " stereo frames\n";
    return 0;
}

int usage(const std::string& problem) {
    std::cerr << "torvane: " << problem << "\n"
              << "usage: effect-host torvane [--in input.wav | --layout 5.1|7.1|7.1.4]\n"
              << "         [--out output.wav] [--engine varnok|vexal] [--switch-at seconds]\n"
              << "         [--head v1,v2,v3,v4,v5,v6] [--rotation degrees] [--plugin path]\n";
    return 2;
}

int runCommand(const std::vector<std::string>& args, std::ostream& out) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) return usage(option + " needs a value");
        const std::string& value = args[++i];
        if (option == "--in") {
            options.inputPath = value;
        } else if (option == "--out") {
            options.outputPath = value;
        } else if (option == "--plugin") {
            options.pluginPath = value;
        } else if (option == "--layout") {
            options.generatedChannels = value == "5.1"     ? 6
                                        : value == "7.1"   ? 8
                                        : value == "7.1.4" ? 12
                                                           : 0;
            if (options.generatedChannels == 0) return usage("unknown layout \"" + value + "\"");
        } else if (option == "--engine") {
            if (value != "varnok" && value != "vexal")
                return usage("unknown engine \"" + value + "\"");
            options.engine = value == "varnok" ? 1 : 0;
        } else if (option == "--switch-at") {
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != '\0' || seconds < 0)
                return usage("bad time " + value);
            options.switchSeconds = seconds;
        } else if (option == "--head") {
            std::vector<float> values;
            std::stringstream list(value);
            std::string item;
            while (std::getline(list, item, ','))
                values.push_back(std::strtof(item.c_str(), nullptr));
            if (values.size() != 6) return usage("--head needs six values");
            options.headTracking = values;
        } else if (option == "--rotation") {
            options.rotation = std::atoi(value.c_str());
        } else {
            return usage("unknown argument \"" + option + "\"");
        }
    }
    if (options.pluginPath.empty()) {
        options.pluginPath = effect_host::defaultLibraryDir() + "/" + kPluginFileName;
    }
    std::string error;
    const auto plugin = PluginLibrary::open(options.pluginPath, &error);
    if (!plugin) return fail(error);
    if (!plugin->hasAidlEntryPoints())
        return fail(options.pluginPath + " has no AIDL entry points");
    return runJob(*plugin, options, out);
}

int runDemo(const PluginLibrary& plugin, std::ostream& out) {
    std::error_code error;
    const auto folder =
        std::filesystem::weakly_canonical(effect_host::defaultLibraryDir() + "/..", error) /
        "torvane-demo";
    std::filesystem::create_directories(folder, error);
    Options options;
    options.outputPath = (folder / "torvane.wav").string();
    options.switchSeconds = 1.0;
    options.rotation = 270;
    return runJob(plugin, options, out);
}

const effect_host::JobRegistration kRegistration({
    .name = "torvane",
    .pluginFileName = kPluginFileName,
    .help = "render multichannel audio to stereo through the spatializer, optionally switching "
            "engines",
    .implementationUuids = {kImplUuid},
    .demo = runDemo,
    .command = runCommand,
});

}  // namespace
