// The capture jobs: run one of the capture pre-processing effects (libcaprion.so, immersive
// capture; libventaro.so, wind-noise suppression) over a WAV file or a generated signal through
// its queues, exactly as the audio framework drives it (open, START, write a block, wake, read
// the status and the output, STOP, close, destroyEffect), set its vendor parameter, and write
// the output to a WAV file.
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
#include <fmq/AidlMessageQueue.h>
#include <fmq/EventFlag.h>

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
#include "VendorRecord.h"

namespace {

using ::aidl::android::hardware::audio::effect::CommandId;
using ::aidl::android::hardware::audio::effect::DefaultExtension;
using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::android::hardware::audio::effect::VendorExtension;
using ::aidl::android::hardware::common::fmq::SynchronizedReadWrite;
using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::PcmType;
using effect_host::Audio;
using effect_host::AudioUuid;
using effect_host::IEffect;
using effect_host::outputPathProblem;
using effect_host::PluginLibrary;
using effect_host::readWav;
using effect_host::vendorExtension;
using effect_host::vendorParamRecord;
using effect_host::writeWav;

using StatusMQ = ::android::AidlMessageQueue<IEffect::Status, SynchronizedReadWrite>;
using DataMQ = ::android::AidlMessageQueue<float, SynchronizedReadWrite>;

constexpr uint32_t kDataMqNotEmpty = 0x800;  // wakes the effect's worker
constexpr int64_t kStatusWaitNs = 5'000'000'000;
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
Audio generateSignal(int channels) {
    Audio audio;
    audio.channels = channels;
    const auto frames = static_cast<size_t>(kSampleRateHz * kGeneratedSeconds);
    audio.samples.resize(frames * channels);
    for (size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double hz = 220.0 * std::pow(1.5, c);
            audio.samples[f * channels + c] =
                static_cast<float>(0.25 * std::sin(2.0 * M_PI * hz * f / kSampleRateHz));
        }
    }
    return audio;
}

std::string shapeText(const Audio& audio) {
    return std::to_string(audio.channels) + "-channel " + std::to_string(audio.sampleRate) + " Hz";
}

Parameter::Common makeCommon(const Audio& audio) {
    Parameter::Common common;
    const auto layout = AudioChannelLayout::make<AudioChannelLayout::layoutMask>(
        static_cast<int32_t>((uint64_t{1} << audio.channels) - 1));
    for (auto* config : {&common.input, &common.output}) {
        config->base.sampleRate = audio.sampleRate;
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
    size_t blocks = 0;
    size_t failedBlocks = 0;
    std::string error;  // why not ok, one line
};

// Drives one instance over `input`; fills `output` with what the effect produced.
RunResult runEffect(const PluginLibrary& plugin, const EffectKind& kind, const Audio& input,
                    const std::string& paramValue, Audio* output, std::ostream& out) {
    RunResult run;
    const auto uuid = effect_host::parseUuid(kind.implUuid);
    std::shared_ptr<IEffect> effect;
    if (!uuid || plugin.createEffect()(&*uuid, &effect) != EX_NONE || !effect) {
        run.error = "createEffect failed";
        return run;
    }
    IEffect::OpenEffectReturn ret;
    auto status = effect->open(makeCommon(input), std::nullopt, &ret);
    if (!status.isOk()) {
        run.openRefused = true;
        run.error = "open refused the " + shapeText(input) + " input: " + status.getDescription();
        plugin.destroyEffect()(effect);
        return run;
    }
    StatusMQ statusMQ(ret.statusMQ, false);
    DataMQ inputMQ(ret.inputDataMQ, false);
    DataMQ outputMQ(ret.outputDataMQ, false);
    ::android::hardware::EventFlag* flag = nullptr;
    if (!statusMQ.isValid() || !inputMQ.isValid() || !outputMQ.isValid() ||
        ::android::hardware::EventFlag::createEventFlag(statusMQ.getEventFlagWord(), &flag) !=
            ::android::OK) {
        run.error = "the queues handed out are not usable";
        effect->close();
        plugin.destroyEffect()(effect);
        return run;
    }
    bool ok = exchangeVendorParameter(*effect, kind, paramValue, out, &run.error);
    if (ok) {
        status = effect->command(CommandId::START);
        if (!status.isOk()) {
            run.error = "START: " + status.getDescription();
            ok = false;
        }
    }
    const size_t blockSamples = static_cast<size_t>(kFramesPerBlock) * input.channels;
    output->sampleRate = input.sampleRate;
    output->channels = input.channels;
    output->samples.clear();
    std::vector<float> block(blockSamples), produced;
    for (size_t offset = 0; ok && offset < input.samples.size(); offset += blockSamples) {
        // The last block is padded with silence: the effect works on whole blocks.
        const size_t count = std::min(blockSamples, input.samples.size() - offset);
        std::fill(block.begin(), block.end(), 0.0f);
        std::copy_n(input.samples.begin() + offset, count, block.begin());
        IEffect::Status blockStatus{};
        if (!inputMQ.write(block.data(), block.size()) ||
            flag->wake(kDataMqNotEmpty) != ::android::OK ||
            !statusMQ.readBlocking(&blockStatus, 1, kStatusWaitNs)) {
            run.error = "block " + std::to_string(run.blocks) + " got no status";
            ok = false;
            break;
        }
        ++run.blocks;
        if (blockStatus.status != 0) ++run.failedBlocks;
        produced.assign(outputMQ.availableToRead(), 0.0f);
        if (!produced.empty() && outputMQ.read(produced.data(), produced.size())) {
            output->samples.insert(output->samples.end(), produced.begin(), produced.end());
        }
    }
    effect->command(CommandId::STOP);
    status = effect->close();
    if (!status.isOk() && ok) {
        run.error = "close: " + status.getDescription();
        ok = false;
    }
    ::android::hardware::EventFlag::deleteEventFlag(&flag);
    const binder_exception_t destroyed = plugin.destroyEffect()(effect);
    if (destroyed != EX_NONE && ok) {
        run.error = "destroyEffect: " + std::to_string(destroyed);
        ok = false;
    }
    if (run.blocks > 0) {
        out << "  " << run.blocks << " blocks of " << kFramesPerBlock << " frames, "
            << run.failedBlocks << " reported a failure, "
            << output->samples.size() / input.channels << " frames out\n";
    }
    if (ok && run.failedBlocks == run.blocks) {
        run.error = "the effect refused every block of the " + shapeText(input) + " input";
        ok = false;
    } else if (ok && run.failedBlocks > 0) {
        run.error = std::to_string(run.failedBlocks) + " of " + std::to_string(run.blocks) +
                    " blocks reported a failure";
        ok = false;
    } else if (ok && output->samples.empty()) {
        run.error = "the effect produced no output";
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
        Audio probe;
        probe.sampleRate = sampleRate;
        probe.channels = channels;
        probe.samples.assign(static_cast<size_t>(kFramesPerBlock) * channels, 0.0f);
        Audio output;
        if (runEffect(plugin, kind, probe, kind.defaultValue, &output, quiet).ok) {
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
           std::ostream& out) {
    if (const std::string problem = outputPathProblem(options.outputPath); !problem.empty()) {
        return failed(kind, problem);
    }
    Audio input;
    if (options.inputPath.empty()) {
        input = generateSignal(kind.defaultChannels);
        out << "  input: generated " << kind.defaultChannels << "-channel tones, "
            << input.samples.size() / input.channels << " frames at " << input.sampleRate
            << " Hz\n";
    } else {
        std::string error;
        if (!readWav(options.inputPath, &input, &error)) return failed(kind, error);
        out << "  input: " << options.inputPath << ", " << input.channels << " channels, "
            << input.samples.size() / input.channels << " frames at " << input.sampleRate
            << " Hz\n";
    }
    if (input.channels < 1 || input.channels > kMaxChannels) {
        return failed(kind, std::to_string(input.channels) + " channels: the host sends 1 to " +
                                std::to_string(kMaxChannels));
    }
    if (input.samples.empty()) return failed(kind, options.inputPath + " holds no audio");
    Audio output;
    const RunResult run = runEffect(plugin, kind, input,
                                    options.paramValue.value_or(kind.defaultValue), &output, out);
    if (!run.ok) {
        std::string why = run.error + ", no output written";
        if (run.openRefused || (run.blocks > 0 && run.failedBlocks == run.blocks)) {
            why += "; " + acceptedShapesText(plugin, kind, input.sampleRate);
        }
        return failed(kind, why);
    }
    std::string error;
    if (!writeWav(options.outputPath, output, &error)) return failed(kind, error);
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

int usage(const EffectKind& kind, const std::string& problem) {
    std::cerr << kind.jobName << ": " << problem << "\n"
              << "usage: effect-host " << kind.jobName
              << " [--in input.wav] [--out output.wav] [--param value] [--plugin path]\n"
              << "  without --in a generated " << kind.defaultChannels
              << "-channel signal is used; the vendor parameter " << kind.paramId
              << " is set to --param (default \"" << kind.defaultValue << "\")\n";
    return 2;
}

int runCommand(const EffectKind& kind, const std::vector<std::string>& args, std::ostream& out) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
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
