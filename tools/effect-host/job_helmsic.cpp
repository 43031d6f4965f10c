// The helmsic job: drives libhelmsic.so (the hardware processing chain) as the audio framework
// does: createEffect, open (tunnel mode: no queues, no worker), the offload flag, an output
// device, START, vendor parameters, reads, STOP, close, destroyEffect. It prints every reply, the
// payloads that reached the DSP library stand-in decoded to their words, and the filtered head
// orientation (value 513) that went to the DSP for each head-sensor sample.
#include <aidl/android/hardware/audio/effect/CommandId.h>
#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <aidl/android/media/audio/common/AudioChannelLayout.h>
#include <aidl/android/media/audio/common/AudioDeviceDescription.h>
#include <dlfcn.h>
#include <korparamstorage/KorParamStorageControl.h>
#include <obtgefar/GefChainControl.h>
#include <qvshal/QvsHalControl.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DescriptorText.h"
#include "Jobs.h"
#include "Numbers.h"
#include "VendorRecord.h"

namespace {

using ::aidl::android::hardware::audio::effect::CommandId;
using ::aidl::android::hardware::audio::effect::DefaultExtension;
using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::AudioDeviceDescription;
using ::aidl::android::media::audio::common::AudioDeviceType;
using ::aidl::android::media::audio::common::AudioFormatType;
using ::aidl::android::media::audio::common::PcmType;
using effect_host::IEffect;
using effect_host::PluginLibrary;

// runSession parses this UUID and passes it to createEffect, and kRegistration lists the same
// text, so both uses come from this one constant.
constexpr const char* kImplementationUuid = "9d4921da-8225-4f29-aefa-39537a04bcaa";
// Set numbers passed to KorParamListBuilder in demoSteps; kGlobalSet is also the set given to
// commitDevice there.
constexpr int32_t kGlobalSet = 0x40000000;
constexpr int32_t kSpeakerSet = 0x2;
// These constants fix the demo's sensor run at 50 × 3 = 150 samples, one every 1000 / 50 = 20 ms.
// sensorSample also uses them to shape the motion.
constexpr int kSensorRateHz = 50;
constexpr int kSensorSeconds = 3;
constexpr int kSettleMs = 150;              // a quiet spell this long ends a step's DSP traffic
constexpr uint32_t kDefaultReplyRoom = 64;  // bytes of room for a read's reply
// Upper bound that parseSteps accepts for a get's room. Zero is allowed; 65537 is a parse error
// and the command exits with code 2.
constexpr int64_t kMaxReplyRoom = 65536;

// Vendor parameter ids of the chain.
constexpr int32_t kParamSetValues = 0;
constexpr int32_t kParamTuning = 1;
constexpr int32_t kParamVersion = 3;
// demoReads ORs 1 << 16 into this id for its "preset name 1" read, which gives 0x10008.
constexpr int32_t kParamIeqPresetName = 8;
constexpr int32_t kParamHtMode = 9;
constexpr int32_t kParamSetBypass = 18;
constexpr int32_t kParamHtEnable = 512;
constexpr int32_t kParamHeadSensor = 515;

// One vendor parameter step: a set with a value, or a get with room for the reply.
struct Step {
    // The label printed before a step's reply; for parsed steps it repeats the command words,
    // quoting a sett text.
    std::string text;
    bool get = false;
    int32_t id = 0;
    std::vector<uint8_t> value;  // set: the value; get: ignored
    uint32_t room = 0;           // get: bytes of room
    // Makes runStep print the reply value as a string cut at its first NUL instead of as signed
    // 32-bit words.
    bool replyIsText = false;
};

// The DSP stand-in's recorder, reached in the libobtgefar.so that the plug-in loaded.
struct Recorder {
    gefchain_call_count_t count = nullptr;
    gefchain_get_call_t get = nullptr;
    gefchain_wait_calls_t wait = nullptr;

    // RTLD_NOLOAD only finds a library that is already mapped, so nothing new is loaded. The first
    // candidate that exports all three functions wins: the gef-chain path is tried first, then the
    // bare name. It returns false when neither qualifies.
    bool load() {
        // The chain's flavour sits in gef-chain/ beside the plug-in; it is loaded by now.
        for (const std::string& name :
             {effect_host::defaultLibraryDir() + "/gef-chain/libobtgefar.so",
              std::string("libobtgefar.so")}) {
            void* lib = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
            if (lib == nullptr) continue;
            count = reinterpret_cast<gefchain_call_count_t>(dlsym(lib, "gefchain_call_count"));
            get = reinterpret_cast<gefchain_get_call_t>(dlsym(lib, "gefchain_get_call"));
            wait = reinterpret_cast<gefchain_wait_calls_t>(dlsym(lib, "gefchain_wait_calls"));
            if (count && get && wait) return true;
        }
        return false;
    }

    // Waits until the traffic of the last step has gone quiet; the number of calls so far.
    int settle() const {
        // wait(seen + 1, kSettleMs) returning 1 is taken to mean that another call arrived within
        // 150 ms, so the loop refreshes the count and waits again. It returns only after a full
        // 150 ms with no new call, so a step's DSP traffic is printed once that traffic has ended.
        int seen = count();
        while (wait(seen + 1, kSettleMs) == 1) seen = count();
        return seen;
    }
};

// Reads a native-endian 32-bit word at a byte offset. It returns 0 when fewer than four bytes
// remain, so a short payload prints zeros instead of reading past its end.
uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t w = 0;
    if (bytes.size() >= offset + 4) std::memcpy(&w, bytes.data() + offset, 4);
    return w;
}

// Copies the words in native byte order, four bytes each. An empty list gives an empty vector, and
// the memcpy is skipped.
std::vector<uint8_t> int32Bytes(const std::vector<int32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    if (!words.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> floatBytes(const std::vector<float>& values) {
    std::vector<uint8_t> bytes(values.size() * 4);
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// rfind at position 0 is a starts-with test: "gef_set_ar_param" prints as "set_ar_param". The
// pointer refers into the caller's string and lives only as long as that string does.
const char* shortName(const std::string& function) {
    return function.rfind("gef_", 0) == 0 ? function.c_str() + 4 : function.c_str();
}

// One line per delivery: the three sends of one payload (stream types 4, 3, 0) and a store are
// shown together. A head orientation is shown as its three angles.
void printCalls(const Recorder& recorder, int from, int to, bool quietOrientation,
                std::ostream& out) {
    // All calls are fetched first, stopping at the first index the recorder rejects, so the
    // grouping below can look ahead.
    std::vector<gefchain::RecordedCall> calls;
    for (int i = from; i < to; ++i) {
        gefchain::RecordedCall call;
        if (recorder.get(i, &call) != 0) break;
        calls.push_back(std::move(call));
    }
    for (size_t i = 0; i < calls.size();) {
        // Following calls join this line only when the first call has param info and each
        // following call matches it in function, payload and result. For example, three sends with
        // streams 4, 3 and 0 print as "stream=4,3,0". A call without param info always gets a line
        // of its own.
        size_t last = i;
        while (last + 1 < calls.size() && calls[i].hasParamInfo &&
               calls[last + 1].function == calls[i].function &&
               calls[last + 1].payload == calls[i].payload &&
               calls[last + 1].result == calls[i].result) {
            ++last;
        }
        const gefchain::RecordedCall& call = calls[i];
        const std::vector<uint8_t>& p = call.payload;
        // An orientation is a 32-byte set_ar_param whose fifth word, at byte 16, is 513. When
        // quietOrientation is set, its whole group is skipped, but i still moves past it.
        const bool orientation =
            call.function == "gef_set_ar_param" && p.size() == 32 && wordAt(p, 16) == 513;
        if (!(orientation && quietOrientation)) {
            out << "    dsp: " << shortName(call.function);
            if (call.hasParamInfo) {
                out << " stream=";
                for (size_t k = i; k <= last; ++k)
                    out << (k == i ? "" : ",") << calls[k].streamType;
                out << " devices=" << call.devices.size() << (call.flag ? " persist" : "");
            }
            // At most 24 words are printed, followed by "..." when there are more. Trailing bytes
            // beyond a multiple of four are not shown, and register_session payloads print no
            // words.
            if (p.size() >= 4 && call.function != "gef_register_session") {
                const size_t count = p.size() / 4;
                out << " words(" << count << "):" << std::hex;
                for (size_t w = 0; w < count && w < 24; ++w) out << " 0x" << wordAt(p, 4 * w);
                out << std::dec << (count > 24 ? " ..." : "");
            }
            if (call.result != 0) out << " -> " << call.result;
            out << "\n";
        }
        i = last + 1;
    }
}

// The head orientations (value 513) among the calls, as the DSP got them.
std::vector<std::vector<int32_t>> orientations(const Recorder& recorder, int from, int to) {
    // Only the stream-type-0 send is kept, so each delivery counts once even though it goes out on
    // three streams. Words at bytes 20, 24 and 28 are cast to signed values.
    std::vector<std::vector<int32_t>> found;
    for (int i = from; i < to; ++i) {
        gefchain::RecordedCall call;
        if (recorder.get(i, &call) != 0) break;
        const auto& p = call.payload;
        if (call.function == "gef_set_ar_param" && call.streamType == 0 && p.size() == 32 &&
            wordAt(p, 16) == 513) {
            found.push_back({static_cast<int32_t>(wordAt(p, 20)),
                             static_cast<int32_t>(wordAt(p, 24)),
                             static_cast<int32_t>(wordAt(p, 28))});
        }
    }
    return found;
}

std::vector<uint8_t> record(int32_t id, const std::vector<uint8_t>& value) {
    return effect_host::vendorParamRecord(id, value.data(), value.size());
}

// Runs one step and prints its reply; false when the effect refused it.
bool runStep(IEffect& effect, const Step& step, std::ostream& out) {
    // A set sends the id and value as a vendor extension. It succeeds exactly when the binder
    // status is ok.
    if (!step.get) {
        const auto status = effect.setParameter(Parameter::make<Parameter::specific>(
            Parameter::Specific::make<Parameter::Specific::vendorEffect>(
                effect_host::vendorExtension(record(step.id, step.value)))));
        out << "  " << step.text << ": " << (status.isOk() ? "ok" : status.getDescription())
            << "\n";
        return status.isOk();
    }
    // A get sends a record whose value is step.room zero bytes. The reply comes back in the same
    // vendor-extension form.
    Parameter reply;
    const auto status = effect.getParameter(
        Parameter::Id::make<Parameter::Id::vendorEffectTag>(
            effect_host::vendorExtension(record(step.id, std::vector<uint8_t>(step.room, 0)))),
        &reply);
    std::optional<DefaultExtension> extension;
    // Any break in the reply chain ends the step as a failure: not-ok status, a non-specific tag,
    // an undecodable extension, or fewer than the 16 header bytes read below. The printed text is
    // the binder status description.
    if (!status.isOk() || reply.getTag() != Parameter::specific ||
        reply.get<Parameter::specific>()
                .get<Parameter::Specific::vendorEffect>()
                .extension.getParcelable(&extension) != STATUS_OK ||
        !extension || extension->bytes.size() < 16) {
        out << "  " << step.text << ": " << status.getDescription() << "\n";
        return false;
    }
    const std::vector<uint8_t>& bytes = extension->bytes;
    // Reply header: status word at byte 0, value size at byte 8, value from byte 16. The word at
    // byte 4 is not read.
    const auto replyStatus = static_cast<int32_t>(wordAt(bytes, 0));
    const uint32_t vsize = wordAt(bytes, 8);
    out << "  " << step.text << ": status " << replyStatus << ", " << vsize << " bytes";
    // Clamps the claimed size to the bytes actually present. For example, vsize 64 with 40 bytes
    // in total shows 24 bytes.
    const size_t shown = std::min<size_t>(vsize, bytes.size() - 16);
    if (step.replyIsText) {
        const char* text = reinterpret_cast<const char*>(bytes.data() + 16);
        // strnlen stops at the first NUL, so a tuning list padded with zeros prints without the
        // padding.
        out << " \"" << std::string(text, strnlen(text, shown)) << "\"";
    } else {
        out << ":";
        // Only whole words are printed; a remainder of one to three bytes is dropped.
        for (size_t w = 0; w + 4 <= shown; w += 4) {
            out << " " << static_cast<int32_t>(wordAt(bytes, 16 + w));
        }
    }
    out << "\n";
    // The step counts as accepted only when the reply's own status word is 0, even if the binder
    // call succeeded.
    return replyStatus == 0;
}

// The service stand-in's answers for the reads of the demo.
void prepareService() {
    namespace qvs = vexal::qvshal_control;
    // runSession calls this before createEffect, so these answers are in place before any of the
    // demo's reads.
    const std::string tunings = "flat,rock,jazz";
    qvs::setTuningList(0, std::vector<uint8_t>(tunings.begin(), tunings.end()));
    qvs::setIeqPresetName(1, "Warm");
    qvs::setValue(qvs::valueId("VTFV"), 3);
}

// A head turning left and back over a few seconds, nodding a little, as rotation vectors.
std::vector<float> sensorSample(int index) {
    // t is index / 50 seconds. Yaw completes one sine cycle over the three-second run, and pitch
    // completes one per second. For index 25, t = 0.5, yaw = 0.6·sin(π/3) ≈ 0.52 and pitch ≈ 0.
    // The vector is ordered pitch, 0, yaw.
    const float t = static_cast<float>(index) / kSensorRateHz;
    const float yaw = 0.6f * std::sin(2.0f * 3.14159265f * t / kSensorSeconds);
    const float pitch = 0.1f * std::sin(2.0f * 3.14159265f * t);
    return {pitch, 0.0f, yaw};
}

std::vector<Step> demoSteps() {
    // One list commits kGlobalSet and then adds four codes, each with value {1}; its bytes become
    // the value of the id-0 set.
    vexal::KorParamListBuilder list;
    list.commitDevice(kGlobalSet)
        .add(kGlobalSet, vexal::korParamCode("geon"), {1})
        .add(kGlobalSet, vexal::korParamCode("ieon"), {1})
        .add(kGlobalSet, vexal::korParamCode("xvle"), {1})
        .add(kSpeakerSet, vexal::korParamCode("vbon"), {1});
    // The steps run in this order, so head tracking is already on when runSession starts sending
    // sensor samples.
    return {
        {"set processing parameters (geon, ieon, xvle, vbon)", false, kParamSetValues,
         list.bytes()},
        {"set bypass 1", false, kParamSetBypass, int32Bytes({1})},
        {"set bypass 0", false, kParamSetBypass, int32Bytes({0})},
        {"set head-tracking mode 1", false, kParamHtMode, int32Bytes({1})},
        {"set head tracking on", false, kParamHtEnable, int32Bytes({1})},
    };
}

std::vector<Step> demoReads() {
    // Aggregate order is text, get, id, value, room, replyIsText; each read asks for 64 or 32
    // bytes and prints its reply as text.
    return {
        {"get tuning list of port 0", true, kParamTuning, {}, 64, true},
        {"get IEQ preset name 1", true, kParamIeqPresetName | (1 << 16), {}, 32, true},
        {"get version", true, kParamVersion, {}, 32, true},
    };
}

// Input and output get the same format. 960 frames at 48000 Hz is 20 ms per buffer.
Parameter::Common stereoFloat() {
    Parameter::Common common;
    for (auto* config : {&common.input, &common.output}) {
        config->base.sampleRate = 48000;
        config->base.channelMask = AudioChannelLayout::make<AudioChannelLayout::layoutMask>(0x3);
        config->base.format.type = AudioFormatType::PCM;
        config->base.format.pcm = PcmType::FLOAT_32_BIT;
        config->frameCount = 960;
    }
    return common;
}

// The whole session; `steps` replace the demo's vendor parameters when given.
int runSession(const PluginLibrary& plugin, const std::optional<std::vector<Step>>& userSteps,
               std::ostream& out) {
    prepareService();
    const auto uuid = effect_host::parseUuid(kImplementationUuid);
    std::shared_ptr<IEffect> effect;
    // A bad UUID, an exception or a null effect returns 1 before open; no destroyEffect is called
    // because nothing was created.
    if (!uuid || plugin.createEffect()(&*uuid, &effect) != EX_NONE || !effect) {
        std::cerr << "helmsic: createEffect failed\n";
        return 1;
    }
    IEffect::OpenEffectReturn ret;
    // The second argument is nullopt. Empty statusMQ fds are reported as tunnel mode. A failed
    // open returns 1 without calling close or destroyEffect.
    auto status = effect->open(stereoFloat(), std::nullopt, &ret);
    out << "  open: " << (status.isOk() ? "ok" : status.getDescription())
        << (ret.statusMQ.handle.fds.empty() ? ", no queues (tunnel mode)" : ", with queues")
        << "\n";
    if (!status.isOk()) {
        std::cerr << "helmsic: open: " << status.getDescription() << "\n";
        return 1;
    }
    Recorder recorder;
    const bool haveRecorder = recorder.load();
    if (!haveRecorder) out << "  (libobtgefar.so has no recorder: DSP traffic not shown)\n";
    // Index of the first recorded call not yet printed. showDsp advances it to the settled count,
    // so each call is printed once.
    int shown = 0;
    auto showDsp = [&](bool quietOrientation = false) {
        if (!haveRecorder) return;
        const int now = recorder.settle();
        printCalls(recorder, shown, now, quietOrientation, out);
        shown = now;
    };
    showDsp();

    int failures = 0;
    // A refused call is counted but never stops the session, so STOP, close and destroyEffect
    // still run after any failure.
    auto check = [&](const char* what, const ndk::ScopedAStatus& s) {
        out << "  " << what << ": " << (s.isOk() ? "ok" : s.getDescription()) << "\n";
        if (!s.isOk()) ++failures;
        showDsp();
    };
    check("offload", effect->setParameter(Parameter::make<Parameter::offload>(true)));
    AudioDeviceDescription speaker;
    speaker.type = AudioDeviceType::OUT_SPEAKER;
    check("output device speaker",
          effect->setParameter(Parameter::make<Parameter::deviceDescription>(
              std::vector<AudioDeviceDescription>{speaker})));
    check("START", effect->command(CommandId::START));

    // Given steps replace the demo steps, and the sensor run and reads are then skipped.
    for (const Step& step : userSteps ? *userSteps : demoSteps()) {
        if (!runStep(*effect, step, out)) ++failures;
        showDsp();
    }
    if (!userSteps) {
        const int samples = kSensorRateHz * kSensorSeconds;
        out << "  head sensor: " << samples << " rotation vectors at " << kSensorRateHz << " Hz\n";
        // Taken after the last showDsp, so orientations looks only at calls made during the sensor
        // run.
        const int from = haveRecorder ? recorder.count() : 0;
        int refused = 0;
        for (int i = 0; i < samples; ++i) {
            // Each sample sets parameter 515 to three floats. Replies go to a discarded stream so
            // 150 lines don't flood the output, and only refusals are counted.
            const Step sample{"", false, kParamHeadSensor, floatBytes(sensorSample(i))};
            std::ostringstream quiet;
            if (!runStep(*effect, sample, quiet)) ++refused;
            // Paces the samples at 20 ms each; the delay comes on top of the step's own time.
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kSensorRateHz));
        }
        if (refused > 0) {
            out << "  head sensor: " << refused << " samples refused\n";
            ++failures;
        }
        if (haveRecorder) {
            // Waits for the last sample's traffic to go quiet. With 150 deliveries, indices 0, 10,
            // … 140 print 15 lines. Each value is divided by 128, so 2304 prints 18.00.
            const int to = recorder.settle();
            const auto sent = orientations(recorder, from, to);
            out << "  filtered orientation sent to the DSP (yaw, pitch, roll in degrees), every "
                   "10th of "
                << sent.size() << ":\n";
            for (size_t i = 0; i < sent.size(); i += 10) {
                out << "    " << std::setw(4) << i << ":" << std::fixed << std::setprecision(2);
                for (int32_t q7 : sent[i]) out << " " << std::setw(8) << q7 / 128.0;
                out << std::defaultfloat << "\n";
            }
            // Prints the run's other calls while hiding the orientations already summarised.
            printCalls(recorder, shown, to, true, out);
            shown = to;
        }
        for (const Step& step : demoReads()) {
            if (!runStep(*effect, step, out)) ++failures;
            showDsp();
        }
    }

    check("STOP", effect->command(CommandId::STOP));
    check("close", effect->close());
    // The exception code is printed as a number; anything but EX_NONE counts as a failure.
    const binder_exception_t destroyed = plugin.destroyEffect()(effect);
    out << "  destroyEffect: " << destroyed << "\n";
    if (destroyed != EX_NONE) ++failures;
    if (failures > 0) {
        std::cerr << "helmsic: " << failures << " steps failed or were refused\n";
        return 1;
    }
    return 0;
}

// These words end a set's value list, so "set 5 1 get 3" stops before "get". A sett still takes
// its next argument as text, even if that argument is "get".
bool isStepWord(const std::string& word) {
    return word == "set" || word == "setf" || word == "sett" || word == "get" || word == "gett";
}

// set <id> <int>... | setf <id> <float>... | sett <id> <text> | get <id> [<room>] | gett <id>
// [<room>]. Ids and ints are 32-bit words in decimal or 0x hex. A step's values run to the next
// step word, and each must be what the step takes.
bool parseSteps(const std::vector<std::string>& args, std::vector<Step>* steps,
                std::string* error) {
    // Each pass consumes a step word, an id and its values, leaving i at the next step word. The
    // first error stops parsing, although steps pushed so far stay in *steps.
    for (size_t i = 0; i < args.size();) {
        const std::string& word = args[i];
        if (!isStepWord(word)) {
            *error = "unknown step \"" + word + "\"";
            return false;
        }
        if (i + 1 >= args.size()) {
            *error = word + " needs a parameter id";
            return false;
        }
        const auto id = effect_host::parseWord(args[i + 1]);
        if (!id) {
            *error = word + ": the id \"" + args[i + 1] + "\" is not a 32-bit integer";
            return false;
        }
        Step step;
        // The id text may be decimal or 0x hex and is cast to a signed word.
        step.id = static_cast<int32_t>(*id);
        step.text = word + " " + args[i + 1];
        size_t next = i + 2;
        if (word == "set" || word == "setf") {
            std::vector<int32_t> ints;
            std::vector<float> floats;
            // A set or setf with no values is accepted and sends an empty value.
            for (; next < args.size() && !isStepWord(args[next]); ++next) {
                const std::string& text = args[next];
                if (word == "set") {
                    const auto value = effect_host::parseWord(text);
                    if (!value) {
                        *error = "set: the value \"" + text + "\" is not a 32-bit integer";
                        return false;
                    }
                    ints.push_back(static_cast<int32_t>(*value));
                } else {
                    const auto value = effect_host::parseFloat(text);
                    if (!value) {
                        *error = "setf: the value \"" + text + "\" is not a finite 32-bit float";
                        return false;
                    }
                    floats.push_back(*value);
                }
                step.text += " " + text;
            }
            step.value = word == "set" ? int32Bytes(ints) : floatBytes(floats);
        } else if (word == "sett") {
            if (next >= args.size()) {
                *error = "sett needs a text";
                return false;
            }
            // Exactly one argument is taken as the text, whatever it says.
            step.value.assign(args[next].begin(), args[next].end());
            step.text += " \"" + args[next] + "\"";
            ++next;
        } else {  // get, gett
            step.get = true;
            step.replyIsText = word == "gett";
            step.room = kDefaultReplyRoom;
            // The room is optional: "get 3 128 get 9" gives rooms of 128 and 64.
            if (next < args.size() && !isStepWord(args[next])) {
                const auto room = effect_host::parseInteger(args[next], 0, kMaxReplyRoom);
                if (!room) {
                    *error = word + ": the room \"" + args[next] + "\" takes 0 to " +
                             std::to_string(kMaxReplyRoom) + " bytes";
                    return false;
                }
                step.room = static_cast<uint32_t>(*room);
                step.text += " " + args[next];
                ++next;
            }
        }
        steps->push_back(std::move(step));
        i = next;
    }
    return true;
}

// The registration's demo entry runs the default session with no argument parsing.
int runDemo(const PluginLibrary& plugin, std::ostream& out) {
    return runSession(plugin, std::nullopt, out);
}

void printUsage(std::ostream& out) {
    out << "usage: effect-host helmsic [--plugin path] [step...]\n"
        << "  steps: set <id> <int>... | setf <id> <float>... | sett <id> <text> |\n"
        << "         get <id> [<room>] | gett <id> [<room>] (reply shown as text)\n"
        << "  the effect is opened, offloaded, routed to the speaker and started first;\n"
        << "  without steps the demo's parameters, head-sensor samples and reads run\n";
}

// Unlike --help, --plugin is taken out wherever it appears, before the steps are parsed, and it
// needs a non-empty path after it.
int runCommand(const std::vector<std::string>& args, std::ostream& out) {
    std::string pluginPath = effect_host::defaultLibraryDir() + "/libhelmsic.so";
    std::vector<std::string> rest;
    std::string error;
    // Only in front: further on, "--help" may be the text of a sett step.
    if (!args.empty() && args[0] == "--help") {
        printUsage(out);
        return 0;
    }
    for (size_t i = 0; i < args.size() && error.empty(); ++i) {
        if (args[i] != "--plugin") {
            rest.push_back(args[i]);
        } else if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = "--plugin needs the path of a plug-in library";
        } else {
            pluginPath = args[++i];
        }
    }
    std::vector<Step> steps;
    // Usage errors exit with 2; a plug-in that fails to load, or lacks the AIDL entry points,
    // exits with 1.
    if (!error.empty() || !parseSteps(rest, &steps, &error)) {
        std::cerr << "helmsic: " << error << "\n";
        printUsage(std::cerr);
        return 2;
    }
    const auto plugin = PluginLibrary::open(pluginPath, &error);
    if (!plugin || !plugin->hasAidlEntryPoints()) {
        std::cerr << "helmsic: " << (plugin ? pluginPath + " has no AIDL entry points" : error)
                  << "\n";
        return 1;
    }
    // With no steps the full demo runs; with any steps only those run, between START and STOP.
    if (steps.empty()) return runSession(*plugin, std::nullopt, out);
    return runSession(*plugin, steps, out);
}

// Ties the job name, plug-in file name and this file's UUID to runDemo and runCommand.
const effect_host::JobRegistration kRegistration({
    .name = "helmsic",
    .pluginFileName = "libhelmsic.so",
    .help = "open the hardware processing chain, send vendor parameters and head-sensor "
            "samples, show what reached the DSP",
    .implementationUuids = {kImplementationUuid},
    .demo = runDemo,
    .command = runCommand,
});

}  // namespace
