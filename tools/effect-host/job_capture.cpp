// The capture jobs: run one of the capture pre-processing effects (libcaprion.so, immersive
// capture; libventaro.so, wind-noise suppression) over a WAV file or a generated signal through
// its queues, exactly as the audio framework drives it (the host's streaming client), set its
// vendor parameter, and write the output to a WAV file, as many frames as were read.
//
// Exit status: 0 when every block was processed and the output written; 1 when the job ran
// but failed (plug-in not loadable, parameter or input refused, no output, output not
// writable), with the reason in one line on stderr; 2 for a command line it cannot use.
#include <aidl/android/hardware/audio/effect/CommandId.h>
#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <android-base/logging.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AudioFile.h"
#include "DescriptorText.h"
#include "Jobs.h"
#include "StreamingClient.h"
#include "VendorRecord.h"

namespace {

using ::aidl::android::hardware::audio::effect::DefaultExtension;
using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::android::hardware::audio::effect::VendorExtension;
using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::PcmType;
using effect_host::AudioSource;
using effect_host::AudioUuid;
using effect_host::GeneratedSource;
using effect_host::IEffect;
using effect_host::outputPathProblem;
using effect_host::PluginLibrary;
using effect_host::vendorExtension;
using effect_host::vendorParamRecord;
using effect_host::WavFileSink;

constexpr int64_t kFramesPerBlock = 960;  // 20 ms at 48 kHz: the capture effects' block
constexpr int kSampleRateHz = 48000;
constexpr double kGeneratedSeconds = 1.0;
constexpr int kMaxChannels = 30;  // the bits of a channel layout mask the host builds

// What differs between the two capture effects.
struct EffectKind {
    const char* jobName;
    const char* pluginFileName;
    const char* implUuid;
    int32_t paramId;
    int defaultChannels;       // of the generated signal
    const char* defaultValue;  // vendor parameter value sent unless --param says otherwise
};

const EffectKind kUvo = {"capture", "libcaprion.so", "7e384a3b-7850-4a64-a097-884250d8a737", 111111,
                         4,         "1234"};
const EffectKind kRiruv = {
    "windns", "libventaro.so", "7e384a3b-7850-4a64-a097-884250d8a837", 111112, 2, "on"};

struct Options {
    std::string pluginPath;  // empty: the library folder's plug-in
    std::string inputPath;   // empty: a generated signal
    std::string outputPath;
    std::optional<std::string> paramValue;
};

// One tone per channel, a fifth apart, at a quarter of full scale.
std::unique_ptr<GeneratedSource> generateSignal(int channels) {
    return std::make_unique<GeneratedSource>(
        channels, kSampleRateHz, static_cast<size_t>(kSampleRateHz * kGeneratedSeconds),
        [](size_t frame, int channel) {
            const double hz = 220.0 * std::pow(1.5, channel);
            return static_cast<float>(0.25 * std::sin(2.0 * M_PI * hz * frame / kSampleRateHz));
        });
}

std::string shapeText(const AudioSource& audio) {
    return std::to_string(audio.channels()) + "-channel " + std::to_string(audio.sampleRate()) +
           " Hz";
}

Parameter::Common makeCommon(const AudioSource& audio) {
    Parameter::Common common;
    const auto layout = AudioChannelLayout::make<AudioChannelLayout::layoutMask>(
        static_cast<int32_t>((uint64_t{1} << audio.channels()) - 1));
    for (auto* config : {&common.input, &common.output}) {
        config->base.sampleRate = audio.sampleRate();
        config->base.channelMask = layout;
        config->base.format.pcm = PcmType::FLOAT_32_BIT;
        config->frameCount = kFramesPerBlock;
    }
    return common;
}

// Sets the vendor parameter and reads it back; prints both. False (and why in *error) when the
// effect refused the value.
bool exchangeVendorParameter(IEffect& effect, const EffectKind& kind, const std::string& value,
                             std::ostream& out, std::string* error) {
    const auto set = effect.setParameter(Parameter::make<Parameter::specific>(
        Parameter::Specific::make<Parameter::Specific::vendorEffect>(
            vendorExtension(vendorParamRecord(kind.paramId, value.data(), value.size())))));
    out << "  set parameter " << kind.paramId << " = \"" << value
        << "\": " << (set.isOk() ? "ok" : set.getDescription()) << "\n";
    if (!set.isOk()) {
        *error =
            "the effect refused the parameter value \"" + value + "\": " + set.getDescription();
        return false;
    }
    Parameter reply;
    const auto get =
        effect.getParameter(Parameter::Id::make<Parameter::Id::vendorEffectTag>(
                                vendorExtension(vendorParamRecord(kind.paramId, nullptr, 0))),
                            &reply);
    std::optional<DefaultExtension> extension;
    if (get.isOk() && reply.getTag() == Parameter::specific &&
        reply.get<Parameter::specific>()
                .get<Parameter::Specific::vendorEffect>()
                .extension.getParcelable(&extension) == STATUS_OK &&
        extension && extension->bytes.size() >= 20) {
        int32_t status, result;
        std::memcpy(&status, extension->bytes.data(), 4);
        std::memcpy(&result, extension->bytes.data() + 16, 4);
        out << "  get parameter " << kind.paramId << ": status " << status << ", value " << result
            << "\n";
    } else {
        out << "  get parameter " << kind.paramId << ": " << get.getDescription() << "\n";
    }
    return true;
}

// What one run of an instance came to.
struct RunResult {
    bool ok = false;           // every step worked and every block was processed
    bool openRefused = false;  // open refused the input's configuration
    bool noInput = false;      // the input ran out before its first frame
    effect_host::StreamTotals totals;
    std::string error;  // why not ok, one line
};

// Drives one instance over `input` into `output` (none for a probe).
RunResult runEffect(const PluginLibrary& plugin, const EffectKind& kind, AudioSource& input,
                    const std::string& paramValue, WavFileSink* output, std::ostream& out) {
    RunResult run;
    const auto uuid = effect_host::parseUuid(kind.implUuid);
    if (!uuid) {
        run.error = "createEffect failed";
        return run;
    }
    effect_host::StreamingClient client(plugin);
    if (!client.open(*uuid, makeCommon(input), input.channels(), input.channels(), &run.error)) {
        run.openRefused = client.openRefused();
        if (run.openRefused) {
            run.error = "open refused the " + shapeText(input) +
                        " input: " + run.error.substr(std::string("open: ").size());
        }
        return run;
    }
    bool ok = exchangeVendorParameter(client.effect(), kind, paramValue, out, &run.error) &&
              client.start(&run.error) &&
              effect_host::streamThrough(client, input, output, nullptr, nullptr, &run.totals,
                                         &run.error);
    std::string finishError;
    if (!client.finish(&finishError) && ok) {
        run.error = finishError;
        ok = false;
    }
    const effect_host::StreamTotals& totals = run.totals;
    if (totals.blocks > 0) {
        out << "  " << totals.blocks << " blocks of " << kFramesPerBlock << " frames, "
            << totals.failedBlocks << " reported a failure, " << totals.framesWritten
            << " frames out\n";
    }
    if (ok && totals.framesRead == 0) {
        run.error = "the input holds no audio";
        run.noInput = true;
        ok = false;
    } else if (ok && totals.failedBlocks == totals.blocks) {
        run.error = "the effect refused every block of the " + shapeText(input) + " input";
        ok = false;
    } else if (ok && totals.failedBlocks > 0) {
        run.error = std::to_string(totals.failedBlocks) + " of " + std::to_string(totals.blocks) +
                    " blocks reported a failure";
        ok = false;
    }
    run.ok = ok;
    return run;
}

// The channel counts with which the effect processes a block of silence at `sampleRate`: what
// the effect itself takes, asked of it (the counts depend on its encoder).
std::vector<int> acceptedChannelCounts(const PluginLibrary& plugin, const EffectKind& kind,
                                       int sampleRate) {
    std::vector<int> accepted;
    std::ostream quiet(nullptr);
    // Each refused probe logs its refusal; the one line that sums them up is enough.
    const auto logSeverity = android::base::SetMinimumLogSeverity(android::base::FATAL);
    for (int channels = 1; channels <= kMaxChannels; ++channels) {
        GeneratedSource probe(channels, sampleRate, kFramesPerBlock,
                              [](size_t, int) { return 0.0f; });
        if (runEffect(plugin, kind, probe, kind.defaultValue, nullptr, quiet).ok) {
            accepted.push_back(channels);
        }
    }
    android::base::SetMinimumLogSeverity(logSeverity);
    return accepted;
}

std::string listText(const std::vector<int>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += i + 1 == values.size() ? " or " : ", ";
        text += std::to_string(values[i]);
    }
    return text;
}

// "it takes 3, 4 or 8 channels at 48000 Hz", asked of the effect.
std::string acceptedShapesText(const PluginLibrary& plugin, const EffectKind& kind,
                               int sampleRate) {
    std::vector<int> counts = acceptedChannelCounts(plugin, kind, sampleRate);
    if (!counts.empty()) {
        return "it takes " + listText(counts) + " channels at " + std::to_string(sampleRate) +
               " Hz";
    }
    std::string text = "it takes no input at " + std::to_string(sampleRate) + " Hz";
    if (sampleRate != kSampleRateHz) {
        counts = acceptedChannelCounts(plugin, kind, kSampleRateHz);
        if (!counts.empty()) {
            text += "; at " + std::to_string(kSampleRateHz) + " Hz it takes " + listText(counts) +
                    " channels";
        }
    }
    return text;
}

int failed(const EffectKind& kind, const std::string& why) {
    std::cerr << kind.jobName << ": " << why << "\n";
    return 1;
}

int runJob(const PluginLibrary& plugin, const EffectKind& kind, const Options& options,
           std::ostream& report) {
    // When the WAV file goes to standard output, the report goes to standard error.
    std::ostream& out = effect_host::isStandardOutput(options.outputPath) ? std::cerr : report;
    if (const std::string problem = outputPathProblem(options.outputPath); !problem.empty()) {
        return failed(kind, problem);
    }
    std::unique_ptr<AudioSource> input;
    if (options.inputPath.empty()) {
        auto generated = generateSignal(kind.defaultChannels);
        out << "  input: generated " << kind.defaultChannels << "-channel tones, "
            << generated->frameCount() << " frames at " << generated->sampleRate() << " Hz\n";
        input = std::move(generated);
    } else {
        std::string error;
        input = effect_host::SoundFileSource::open(options.inputPath, &error);
        if (!input) return failed(kind, error);
        out << "  input: " << options.inputPath << ", " << input->channels() << " channels at "
            << input->sampleRate() << " Hz\n";
    }
    if (input->channels() < 1 || input->channels() > kMaxChannels) {
        return failed(kind, std::to_string(input->channels()) + " channels: the host sends 1 to " +
                                std::to_string(kMaxChannels));
    }
    if (const std::string problem =
            effect_host::wavShapeProblem(input->sampleRate(), input->channels());
        !problem.empty()) {
        std::cerr << kind.jobName << ": " << problem << "\n";
        return 2;
    }
    std::string error;
    auto output =
        WavFileSink::create(options.outputPath, input->sampleRate(), input->channels(), &error);
    if (!output) return failed(kind, error);
    const RunResult run = runEffect(
        plugin, kind, *input, options.paramValue.value_or(kind.defaultValue), output.get(), out);
    if (!run.ok) {
        if (run.noInput) {
            return failed(kind, options.inputPath + " holds no audio");
        }
        std::string why = run.error + ", no output written";
        if (run.openRefused ||
            (run.totals.blocks > 0 && run.totals.failedBlocks == run.totals.blocks)) {
            why += "; " + acceptedShapesText(plugin, kind, input->sampleRate());
        }
        return failed(kind, why);
    }
    if (!output->commit(&error)) return failed(kind, error);
    out << "  output: " << options.outputPath << "\n";
    return 0;
}

std::string demoOutputPath(const EffectKind& kind) {
    std::error_code error;
    const auto buildFolder =
        std::filesystem::weakly_canonical(effect_host::defaultLibraryDir() + "/..", error);
    const auto folder = buildFolder / "capture-demo";
    std::filesystem::create_directories(folder, error);
    return (folder / (std::string(kind.jobName) + ".wav")).string();
}

int runDemo(const EffectKind& kind, const PluginLibrary& plugin, std::ostream& out) {
    Options options;
    options.outputPath = demoOutputPath(kind);
    return runJob(plugin, kind, options, out);
}

void printUsage(const EffectKind& kind, std::ostream& out) {
    out << "usage: effect-host " << kind.jobName
        << " [--in input.wav] [--out output.wav] [--param value] [--plugin path]\n"
        << "  without --in a generated " << kind.defaultChannels
        << "-channel signal is used; the vendor parameter " << kind.paramId
        << " is set to --param (default \"" << kind.defaultValue << "\")\n";
}

int usage(const EffectKind& kind, const std::string& problem) {
    std::cerr << kind.jobName << ": " << problem << "\n";
    printUsage(kind, std::cerr);
    return 2;
}

int runCommand(const EffectKind& kind, const std::vector<std::string>& args, std::ostream& out) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help") {
            printUsage(kind, out);
            return 0;
        }
        std::string* target = option == "--plugin" ? &options.pluginPath
                              : option == "--in"   ? &options.inputPath
                              : option == "--out"  ? &options.outputPath
                                                   : nullptr;
        if (target == nullptr && option != "--param") {
            return usage(kind, "unknown argument \"" + option + "\"");
        }
        if (i + 1 >= args.size()) return usage(kind, option + " needs a value");
        const std::string& value = args[++i];
        if (target == nullptr) {
            options.paramValue = value;  // an empty value is a value like any other
        } else if (value.empty()) {
            return usage(kind, option + " needs a file name, not an empty text");
        } else {
            *target = value;
        }
    }
    if (options.outputPath.empty()) options.outputPath = std::string(kind.jobName) + "-out.wav";
    if (options.pluginPath.empty()) {
        options.pluginPath = effect_host::defaultLibraryDir() + "/" + kind.pluginFileName;
    }
    std::string error;
    const auto plugin = PluginLibrary::open(options.pluginPath, &error);
    if (!plugin) return failed(kind, error);
    if (!plugin->hasAidlEntryPoints()) {
        return failed(kind, options.pluginPath + " has no AIDL entry points");
    }
    return runJob(*plugin, kind, options, out);
}

const effect_host::JobRegistration kCaptureRegistration({
    .name = kUvo.jobName,
    .pluginFileName = kUvo.pluginFileName,
    .help = "run immersive capture over a WAV file or a generated signal, write the output WAV",
    .implementationUuids = {kUvo.implUuid},
    .demo = [](const PluginLibrary& plugin,
               std::ostream& out) { return runDemo(kUvo, plugin, out); },
    .command = [](const std::vector<std::string>& args,
                  std::ostream& out) { return runCommand(kUvo, args, out); },
});

const effect_host::JobRegistration kWindRegistration({
    .name = kRiruv.jobName,
    .pluginFileName = kRiruv.pluginFileName,
    .help = "run wind-noise suppression over a WAV file or a generated signal, write the "
            "output WAV",
    .implementationUuids = {kRiruv.implUuid},
    .demo = [](const PluginLibrary& plugin,
               std::ostream& out) { return runDemo(kRiruv, plugin, out); },
    .command = [](const std::vector<std::string>& args,
                  std::ostream& out) { return runCommand(kRiruv, args, out); },
});

}  // namespace
