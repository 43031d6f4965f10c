// The spatializer job: renders a multichannel WAV file (or a generated 5.1, 7.1 or 7.1.4 signal)
// to a stereo WAV file through libtorvane's queues, block by block as the audio framework does
// (the host's streaming client), with the engine chosen on the command line, an optional
// engine switch at a given time, optional head-tracking data and speaker rotation. It prints the
// descriptor, a summary of each status record and marks the fade passes of the switch.
#include <aidl/android/hardware/audio/effect/CommandId.h>
#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <android-base/properties.h>
#include <platform/DeviceRoot.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <limits>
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
#include "Numbers.h"
#include "StreamingClient.h"
#include "VendorRecord.h"

namespace {

using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::AudioFormatType;
using ::aidl::android::media::audio::common::PcmType;
using effect_host::IEffect;
using effect_host::PluginLibrary;

constexpr const char* kPluginFileName = "libtorvane.so";
constexpr const char* kImplUuid = "bb8c97a8-cc6c-11ec-9d64-0242ac120002";
constexpr int64_t kFramesPerBlock = 960;  // 20 ms at 48 kHz
constexpr int kSampleRateHz = 48000;
constexpr int kFadeOutBlocks = 5;
constexpr int kFadeInBlocks = 6;
constexpr int kExitUsage = 2;
// Vendor parameter ids of the spatializer.
constexpr int32_t kParamHeadTracking = 6;
constexpr int32_t kParamEngine = 0x120;
constexpr int32_t kParamRotation = 0x130;
constexpr size_t kHeadTrackingValues = 6;
// Where the plug-in persists its engine choice, "varnok" (1) or "vexal" (0).
constexpr const char* kEngineProperty = "persist.vendor.audio.effectimplenter";

struct Options {
    std::string pluginPath;
    std::string inputPath;  // empty: a generated signal
    std::string outputPath = "torvane-out.wav";
    int generatedChannels = 6;
    bool layoutGiven = false;
    double generatedSeconds = 2.0;
    int engine = 1;                       // 1: spatial-audio engine and sound effect; 0: supplier
    std::optional<double> switchSeconds;  // switch to the other engine at this time
    std::optional<std::vector<float>> headTracking;
    std::optional<int32_t> rotation;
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
std::unique_ptr<effect_host::GeneratedSource> generate(int channels, double seconds) {
    return std::make_unique<effect_host::GeneratedSource>(
        channels, kSampleRateHz, static_cast<size_t>(kSampleRateHz * seconds),
        [](size_t frame, int channel) {
            const double hz = 110.0 * (channel + 2);
            return static_cast<float>(0.25 * std::sin(2.0 * M_PI * hz * frame / kSampleRateHz));
        });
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

// The block's RMS level in dBFS, written to `out` as it stands; a block holding a NaN or an
// infinity is written as "nan" or "inf" (a NaN would otherwise read as silence).
void writeLevel(const float* samples, size_t count, std::ostream& out) {
    double sum = 0.0;
    bool infinite = false;
    for (size_t i = 0; i < count; ++i) {
        if (std::isnan(samples[i])) {
            out << "nan";
            return;
        }
        infinite = infinite || std::isinf(samples[i]);
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    if (infinite) {
        out << "inf";
        return;
    }
    const double rms = count == 0 ? 0.0 : std::sqrt(sum / count);
    out << (rms > 0.0 ? 20.0 * std::log10(rms) : -120.0) << " dBFS";
}

const char* engineName(int engine) {
    return engine == 1 ? "varnok" : "vexal";
}

// The engine a context that opens now starts with, by the plug-in's own restore rule: "varnok"
// or "vexal" from the store (unset reads as "varnok"); anything else keeps the choice the process
// holds, `held`.
int engineAtOpen(int held) {
    const std::string stored = android::base::GetProperty(kEngineProperty, engineName(1));
    return stored == engineName(1) ? 1 : stored == engineName(0) ? 0 : held;
}

// The engine choice is process-wide and persisted: every new context starts with the stored
// choice, and an update that names the engine already chosen stores nothing. So the stored
// choice is read first, then updated: the update is a change (and is stored) whenever the stored
// engine differs, and the context that open makes starts with the engine asked for.
// Storing can fail (a store file over its bound, a read-only store folder), and the context would
// then start with whatever the store still holds: so what it holds after the update is checked.
bool chooseEngine(const PluginLibrary& plugin, int engine, std::string* error) {
    using Restore = void (*)();
    using Update = void (*)(int);
    const auto restore = reinterpret_cast<Restore>(plugin.symbol("restoreEffectParam"));
    const auto update = reinterpret_cast<Update>(plugin.symbol("updateSpatializerType"));
    if (restore == nullptr || update == nullptr) {
        *error =
            plugin.path() + " offers no engine choice (restoreEffectParam, updateSpatializerType)";
        return false;
    }
    restore();
    update(engine);
    if (const int restored = engineAtOpen(engine); restored != engine) {
        *error = std::string("the engine choice ") + engineName(engine) +
                 " could not be stored in " + kEngineProperty + ": the plug-in would render " +
                 engineName(restored) + ", no output written";
        return false;
    }
    return true;
}

int fail(const std::string& why) {
    std::cerr << "torvane: " << why << "\n";
    return 1;
}

std::string switchPastTheEnd(double seconds, size_t frames, int sampleRate) {
    std::ostringstream text;
    text << "--switch-at takes a time within the input (" << frames << " frames, "
         << static_cast<double>(frames) / sampleRate << " s), not " << seconds;
    return text.str();
}

int runJob(const PluginLibrary& plugin, const Options& options, std::ostream& report) {
    // When the WAV file goes to standard output, the report goes to standard error.
    std::ostream& out = effect_host::isStandardOutput(options.outputPath) ? std::cerr : report;
    if (const std::string problem = effect_host::outputPathProblem(options.outputPath);
        !problem.empty()) {
        return fail(problem);
    }
    std::unique_ptr<effect_host::AudioSource> input;
    // The input's length as far as it is known before the run: a file's header may claim more.
    size_t knownFrames = 0;
    if (options.inputPath.empty()) {
        auto generated = generate(options.generatedChannels, options.generatedSeconds);
        knownFrames = generated->frameCount();
        out << "  input: generated " << generated->channels() << "-channel tones, " << knownFrames
            << " frames at " << generated->sampleRate() << " Hz\n";
        input = std::move(generated);
    } else {
        std::string error;
        auto file = effect_host::SoundFileSource::open(options.inputPath, &error);
        if (!file) return fail(error);
        knownFrames = static_cast<size_t>(std::max<int64_t>(file->declaredFrames(), 0));
        out << "  input: " << options.inputPath << ", " << file->channels() << " channels at "
            << file->sampleRate() << " Hz\n";
        input = std::move(file);
    }
    const int32_t layout = layoutOf(input->channels());
    if (layout == 0) {
        return fail(std::to_string(input->channels()) +
                    " channels: the spatializer takes 5.1 (6), 7.1 (8) or 7.1.4 (12)");
    }
    // The block before which the switch is asked for; none without --switch-at.
    size_t switchBlock = SIZE_MAX;
    if (options.switchSeconds) {
        const double frame = std::floor(*options.switchSeconds * input->sampleRate());
        if (frame >= static_cast<double>(knownFrames)) {
            std::cerr << "torvane: "
                      << switchPastTheEnd(*options.switchSeconds, knownFrames, input->sampleRate())
                      << "\n";
            return kExitUsage;
        }
        switchBlock = static_cast<size_t>(frame) / kFramesPerBlock;
    }
    if (const std::string problem = effect_host::wavShapeProblem(input->sampleRate(), 2);
        !problem.empty()) {
        std::cerr << "torvane: " << problem << "\n";
        return kExitUsage;
    }
    // Made before anything is written on the device (the engine files, the engine choice): an
    // output that cannot be made leaves the device as it was.
    std::string error;
    auto output =
        effect_host::WavFileSink::create(options.outputPath, input->sampleRate(), 2, &error);
    if (!output) return fail(error);
    const auto uuid = effect_host::parseUuid(kImplUuid);
    effect_host::Descriptor descriptor;
    if (!uuid || plugin.queryEffect()(&*uuid, &descriptor) != EX_NONE) {
        return fail("queryEffect found no spatializer");
    }
    effect_host::printDescriptor(descriptor, out);
    ensureEngineFiles(out);
    if (!chooseEngine(plugin, options.engine, &error)) return fail(error);

    Parameter::Common common;
    for (auto* config : {&common.input, &common.output}) {
        config->base.sampleRate = input->sampleRate();
        config->base.format.type = AudioFormatType::PCM;
        config->base.format.pcm = PcmType::FLOAT_32_BIT;
        config->frameCount = kFramesPerBlock;
    }
    common.input.base.channelMask =
        AudioChannelLayout::make<AudioChannelLayout::layoutMask>(layout);
    common.output.base.channelMask =
        AudioChannelLayout::make<AudioChannelLayout::layoutMask>(AudioChannelLayout::LAYOUT_STEREO);
    effect_host::StreamingClient client(plugin);
    if (!client.open(*uuid, common, input->channels(), 2, &error)) return fail(error);
    // Another host on the same device may store its own choice between this one's and the open,
    // and the context then starts with that: so what the store held for the open is checked too.
    if (const int opened = engineAtOpen(options.engine); opened != options.engine) {
        return fail(std::string("the engine choice ") + engineName(options.engine) +
                    " was replaced in " + kEngineProperty +
                    " before the effect opened (another host?): the plug-in renders " +
                    engineName(opened) + ", no output written");
    }
    out << "  engine: "
        << (options.engine == 1 ? "varnok (spatial-audio engine, sound effect)"
                                : "vexal (supplier's spatializer)")
        << "\n";
    if (options.headTracking &&
        !setVendor(client.effect(), "head-tracking data", kParamHeadTracking,
                   options.headTracking->data(), kHeadTrackingValues * sizeof(float), out)) {
        return fail("the effect refused the head-tracking data");
    }
    if (options.rotation && !setVendor(client.effect(), "speaker rotation", kParamRotation,
                                       &*options.rotation, sizeof(int32_t), out)) {
        return fail("the effect refused the speaker rotation");
    }
    if (!client.start(&error)) return fail(error);

    bool switchRefused = false;
    const auto beforeBlock = [&](size_t b) {
        if (b != switchBlock) return;
        const int32_t other = options.engine == 1 ? 0 : 1;
        switchRefused =
            !setVendor(client.effect(), other == 0 ? "switch to vexal" : "switch to varnok",
                       kParamEngine, &other, sizeof(other), out);
    };
    const auto afterBlock = [&](const effect_host::StreamBlock& block) {
        const size_t b = block.index;
        out << "  block " << std::setw(3) << b << ": status " << block.status.status
            << ", consumed " << block.status.fmqConsumed << ", produced "
            << block.status.fmqProduced << ", level " << std::fixed << std::setprecision(1);
        writeLevel(block.output, block.producedFrames * 2, out);
        if (b >= switchBlock) {
            const size_t pass = b - switchBlock;
            if (pass < kFadeOutBlocks) {
                out << "  fade-out " << pass + 1 << "/" << kFadeOutBlocks;
            } else if (pass < kFadeOutBlocks + kFadeInBlocks) {
                out << "  fade-in " << pass - kFadeOutBlocks + 1 << "/" << kFadeInBlocks;
            }
        }
        out << "\n";
    };
    effect_host::StreamTotals totals;
    const bool streamed = effect_host::streamThrough(client, *input, output.get(), beforeBlock,
                                                     afterBlock, &totals, &error);
    std::string finishError;
    const bool finished = client.finish(&finishError);
    if (!streamed) return fail(error + ", no output written");
    if (!finished) return fail(finishError + ", no output written");
    if (totals.framesRead == 0) return fail(options.inputPath + " holds no audio");
    if (switchBlock != SIZE_MAX && switchBlock >= totals.blocks) {
        std::cerr << "torvane: "
                  << switchPastTheEnd(*options.switchSeconds, totals.framesRead,
                                      input->sampleRate())
                  << "\n";
        return kExitUsage;
    }
    if (switchRefused) return fail("the effect refused the engine switch, no output written");
    if (totals.failedBlocks > 0) {
        return fail(std::to_string(totals.failedBlocks) + " of " + std::to_string(totals.blocks) +
                    " blocks reported a failure, no output written");
    }
    if (!output->commit(&error)) return fail(error);
    out << "  output: " << options.outputPath << ", " << totals.framesWritten << " stereo frames\n";
    return 0;
}

void printUsage(std::ostream& out) {
    out << "usage: effect-host torvane [--in input.wav | --layout 5.1|7.1|7.1.4]\n"
        << "         [--out output.wav] [--engine varnok|vexal] [--switch-at seconds]\n"
        << "         [--head v1,v2,v3,v4,v5,v6] [--rotation degrees] [--plugin path]\n";
}

int usage(const std::string& problem) {
    std::cerr << "torvane: " << problem << "\n";
    printUsage(std::cerr);
    return kExitUsage;
}

std::optional<std::vector<float>> parseHeadTracking(const std::string& text) {
    std::vector<float> values;
    size_t from = 0;
    while (values.size() <= kHeadTrackingValues) {
        const size_t comma = text.find(',', from);
        const auto value = effect_host::parseFloat(text.substr(from, comma - from));
        if (!value) return std::nullopt;
        values.push_back(*value);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (values.size() != kHeadTrackingValues) return std::nullopt;
    return values;
}

int runCommand(const std::vector<std::string>& args, std::ostream& out) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help") {
            printUsage(out);
            return 0;
        }
        if (i + 1 >= args.size()) return usage(option + " needs a value");
        const std::string& value = args[++i];
        if (option == "--in" || option == "--out" || option == "--plugin") {
            if (value.empty()) return usage(option + " needs a file name, not an empty text");
            (option == "--in"    ? options.inputPath
             : option == "--out" ? options.outputPath
                                 : options.pluginPath) = value;
        } else if (option == "--layout") {
            options.generatedChannels = value == "5.1"     ? 6
                                        : value == "7.1"   ? 8
                                        : value == "7.1.4" ? 12
                                                           : 0;
            if (options.generatedChannels == 0) return usage("unknown layout \"" + value + "\"");
            options.layoutGiven = true;
        } else if (option == "--engine") {
            if (value != "varnok" && value != "vexal")
                return usage("unknown engine \"" + value + "\"");
            options.engine = value == "varnok" ? 1 : 0;
        } else if (option == "--switch-at") {
            options.switchSeconds =
                effect_host::parseReal(value, 0.0, std::numeric_limits<double>::max());
            if (!options.switchSeconds) {
                return usage("--switch-at takes a time in seconds, 0 or more, not \"" + value +
                             "\"");
            }
        } else if (option == "--head") {
            options.headTracking = parseHeadTracking(value);
            if (!options.headTracking) {
                return usage("--head takes six finite numbers separated by commas, not \"" + value +
                             "\"");
            }
        } else if (option == "--rotation") {
            const auto degrees = effect_host::parseDecimal(
                value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
            if (!degrees) {
                return usage("--rotation takes whole degrees as a 32-bit integer, not \"" + value +
                             "\"");
            }
            options.rotation = static_cast<int32_t>(*degrees);
        } else {
            return usage("unknown argument \"" + option + "\"");
        }
    }
    if (options.layoutGiven && !options.inputPath.empty()) {
        return usage("--layout shapes the generated signal; the file of --in has its own");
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
