// The capture jobs: run one of the capture pre-processing effects (libcaprion.so, immersive
// capture; libventaro.so, wind-noise suppression) over a WAV file or a generated signal through
// its queues, exactly as the audio framework drives it (open, START, write a block, wake, read
// the status and the output, STOP, close, destroyEffect), set its vendor parameter, and write
// the output to a WAV file.
#include <aidl/android/hardware/audio/effect/CommandId.h>
#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <fmq/AidlMessageQueue.h>
#include <fmq/EventFlag.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DescriptorText.h"
#include "Jobs.h"

namespace {

using ::aidl::android::hardware::audio::effect::CommandId;
using ::aidl::android::hardware::audio::effect::DefaultExtension;
using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::android::hardware::audio::effect::VendorExtension;
using ::aidl::android::hardware::common::fmq::SynchronizedReadWrite;
using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::PcmType;
using effect_host::AudioUuid;
using effect_host::IEffect;
using effect_host::PluginLibrary;

using StatusMQ = ::android::AidlMessageQueue<IEffect::Status, SynchronizedReadWrite>;
using DataMQ = ::android::AidlMessageQueue<float, SynchronizedReadWrite>;

constexpr uint32_t kDataMqNotEmpty = 0x800;  // wakes the effect's worker
constexpr int64_t kStatusWaitNs = 5'000'000'000;
constexpr int64_t kFramesPerBlock = 960;  // 20 ms at 48 kHz: the capture effects' block
constexpr int kSampleRateHz = 48000;
constexpr double kGeneratedSeconds = 1.0;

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

struct Audio {
    int sampleRate = kSampleRateHz;
    int channels = 0;
    std::vector<float> samples;  // interleaved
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

bool readWav(const std::string& path, Audio* audio, std::ostream& out) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        out << "capture: cannot read " << path << ": " << sf_strerror(nullptr) << "\n";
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

bool writeWav(const std::string& path, const Audio& audio, std::ostream& out) {
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = audio.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        out << "capture: cannot write " << path << ": " << sf_strerror(nullptr) << "\n";
        return false;
    }
    const sf_count_t frames = static_cast<sf_count_t>(audio.samples.size() / audio.channels);
    const bool ok = sf_writef_float(file, audio.samples.data(), frames) == frames;
    sf_close(file);
    if (!ok) out << "capture: short write to " << path << "\n";
    return ok;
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

// An effect_param_t record: status, psize 4, vsize, the parameter id, the value.
std::vector<uint8_t> paramRecord(int32_t id, const std::string& value) {
    std::vector<uint8_t> record(16 + value.size(), 0);
    const uint32_t psize = 4;
    const auto vsize = static_cast<uint32_t>(value.size());
    std::memcpy(record.data() + 4, &psize, 4);
    std::memcpy(record.data() + 8, &vsize, 4);
    std::memcpy(record.data() + 12, &id, 4);
    if (!value.empty()) std::memcpy(record.data() + 16, value.data(), value.size());
    return record;
}

VendorExtension vendorExtension(const std::vector<uint8_t>& bytes) {
    DefaultExtension extension;
    extension.bytes = bytes;
    VendorExtension vendor;
    vendor.extension.setParcelable(extension);
    return vendor;
}

// Sets the vendor parameter and reads it back; prints both.
void exchangeVendorParameter(IEffect& effect, const EffectKind& kind, const std::string& value,
                             std::ostream& out) {
    const auto set = effect.setParameter(Parameter::make<Parameter::specific>(
        Parameter::Specific::make<Parameter::Specific::vendorEffect>(
            vendorExtension(paramRecord(kind.paramId, value)))));
    out << "  set parameter " << kind.paramId << " = \"" << value
        << "\": " << (set.isOk() ? "ok" : set.getDescription()) << "\n";
    Parameter reply;
    const auto get = effect.getParameter(Parameter::Id::make<Parameter::Id::vendorEffectTag>(
                                             vendorExtension(paramRecord(kind.paramId, ""))),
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
}

// Drives one instance over `input`; fills `output` with what the effect produced.
int runEffect(const PluginLibrary& plugin, const EffectKind& kind, const Audio& input,
              const std::string& paramValue, Audio* output, std::ostream& out) {
    const auto uuid = effect_host::parseUuid(kind.implUuid);
    std::shared_ptr<IEffect> effect;
    if (!uuid || plugin.createEffect()(&*uuid, &effect) != EX_NONE || !effect) {
        out << "capture: createEffect failed\n";
        return 1;
    }
    IEffect::OpenEffectReturn ret;
    auto status = effect->open(makeCommon(input), std::nullopt, &ret);
    if (!status.isOk()) {
        out << "capture: open: " << status.getDescription() << "\n";
        return 1;
    }
    StatusMQ statusMQ(ret.statusMQ, false);
    DataMQ inputMQ(ret.inputDataMQ, false);
    DataMQ outputMQ(ret.outputDataMQ, false);
    ::android::hardware::EventFlag* flag = nullptr;
    if (!statusMQ.isValid() || !inputMQ.isValid() || !outputMQ.isValid() ||
        ::android::hardware::EventFlag::createEventFlag(statusMQ.getEventFlagWord(), &flag) !=
            ::android::OK) {
        out << "capture: the queues handed out are not usable\n";
        effect->close();
        return 1;
    }
    exchangeVendorParameter(*effect, kind, paramValue, out);

    int result = 0;
    status = effect->command(CommandId::START);
    if (!status.isOk()) {
        out << "capture: START: " << status.getDescription() << "\n";
        result = 1;
    }
    const size_t blockSamples = static_cast<size_t>(kFramesPerBlock) * input.channels;
    output->sampleRate = input.sampleRate;
    output->channels = input.channels;
    output->samples.clear();
    size_t blocks = 0, failedBlocks = 0;
    std::vector<float> block(blockSamples), produced;
    for (size_t offset = 0; result == 0 && offset < input.samples.size(); offset += blockSamples) {
        // The last block is padded with silence: the effect works on whole blocks.
        const size_t count = std::min(blockSamples, input.samples.size() - offset);
        std::fill(block.begin(), block.end(), 0.0f);
        std::copy_n(input.samples.begin() + offset, count, block.begin());
        IEffect::Status blockStatus{};
        if (!inputMQ.write(block.data(), block.size()) ||
            flag->wake(kDataMqNotEmpty) != ::android::OK ||
            !statusMQ.readBlocking(&blockStatus, 1, kStatusWaitNs)) {
            out << "capture: block " << blocks << " got no status\n";
            result = 1;
            break;
        }
        ++blocks;
        if (blockStatus.status != 0) ++failedBlocks;
        produced.assign(outputMQ.availableToRead(), 0.0f);
        if (!produced.empty() && outputMQ.read(produced.data(), produced.size())) {
            output->samples.insert(output->samples.end(), produced.begin(), produced.end());
        }
    }
    effect->command(CommandId::STOP);
    status = effect->close();
    if (!status.isOk()) {
        out << "capture: close: " << status.getDescription() << "\n";
        result = 1;
    }
    ::android::hardware::EventFlag::deleteEventFlag(&flag);
    const binder_exception_t destroyed = plugin.destroyEffect()(effect);
    if (destroyed != EX_NONE) {
        out << "capture: destroyEffect: " << destroyed << "\n";
        result = 1;
    }
    out << "  " << blocks << " blocks of " << kFramesPerBlock << " frames, " << failedBlocks
        << " reported a failure, " << output->samples.size() / input.channels << " frames out\n";
    return result;
}

int runJob(const PluginLibrary& plugin, const EffectKind& kind, const Options& options,
           std::ostream& out) {
    Audio input;
    if (options.inputPath.empty()) {
        input = generateSignal(kind.defaultChannels);
        out << "  input: generated " << kind.defaultChannels << "-channel tones, "
            << input.samples.size() / input.channels << " frames at " << input.sampleRate
            << " Hz\n";
    } else {
        if (!readWav(options.inputPath, &input, out)) return 1;
        out << "  input: " << options.inputPath << ", " << input.channels << " channels, "
            << input.samples.size() / input.channels << " frames at " << input.sampleRate
            << " Hz\n";
    }
    if (input.channels < 1 || input.channels > 30) {
        out << "capture: " << input.channels << " channels are not supported\n";
        return 1;
    }
    Audio output;
    const int status = runEffect(plugin, kind, input,
                                 options.paramValue.value_or(kind.defaultValue), &output, out);
    if (output.samples.empty()) {
        out << "  no output to write\n";
        return status;
    }
    if (!writeWav(options.outputPath, output, out)) return 1;
    out << "  output: " << options.outputPath << "\n";
    return status;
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

int runCommand(const EffectKind& kind, const std::vector<std::string>& args, std::ostream& out) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--plugin" && hasValue) {
            options.pluginPath = args[++i];
        } else if (args[i] == "--in" && hasValue) {
            options.inputPath = args[++i];
        } else if (args[i] == "--out" && hasValue) {
            options.outputPath = args[++i];
        } else if (args[i] == "--param" && hasValue) {
            options.paramValue = args[++i];
        } else {
            out << "usage: effect-host " << kind.jobName
                << " [--in input.wav] [--out output.wav] [--param value] [--plugin path]\n"
                << "  without --in a generated " << kind.defaultChannels
                << "-channel signal is used; the vendor parameter " << kind.paramId
                << " is set to --param (default \"" << kind.defaultValue << "\")\n";
            return 2;
        }
    }
    if (options.outputPath.empty()) options.outputPath = std::string(kind.jobName) + "-out.wav";
    if (options.pluginPath.empty()) {
        options.pluginPath = effect_host::defaultLibraryDir() + "/" + kind.pluginFileName;
    }
    std::string error;
    const auto plugin = PluginLibrary::open(options.pluginPath, &error);
    if (!plugin || !plugin->hasAidlEntryPoints()) {
        out << "capture: " << (plugin ? options.pluginPath + " has no AIDL entry points" : error)
            << "\n";
        return 1;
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
