// The sorvella job: drives libsorvella.so through AELI and its effect interface with a sequence
// of effect commands, prints each reply and what reached the DSP stand-in (payloads as words).
//
// Exit status: 0 when every command was answered with result 0 and status 0; 1 when the library
// could not be loaded or a command was refused (the first refusal named in one line on stderr);
// 2 for steps it cannot read.
#include <dlfcn.h>
#include <obtgefar/GefRecorder.h>
#include <string.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Jobs.h"
#include "Numbers.h"

namespace {

const effect_uuid_t kDiVorirUuid = {
    0x5b8e36a5, 0x144a, 0x4c38, 0xb1d7, {0x00, 0x02, 0xa5, 0xd5, 0xc5, 0x1b}};
constexpr int kSettleMs = 150;        // a quiet spell this long ends a command's DSP traffic
constexpr uint8_t kUnwritten = 0xAB;  // fills a reply, so that bytes the command left show

// The stand-in's recorder, reached in the libobtgefar.so that the plug-in loaded. The legacy
// flavour sits in gef-legacy/ beside the plug-in; the chain's flavour of the same file name may be
// loaded in this process too, so the name alone is tried last.
struct Recorder {
    int (*count)(void) = nullptr;
    int (*get)(int, GefRecordedCall*) = nullptr;
    int (*wait)(int, int) = nullptr;

    // `inPlugin`: any address inside the loaded plug-in, to find its folder.
    bool load(const void* inPlugin) {
        std::string folder = effect_host::defaultLibraryDir();
        Dl_info info{};
        if (dladdr(inPlugin, &info) != 0 && info.dli_fname != nullptr) {
            folder = info.dli_fname;
            const size_t slash = folder.rfind('/');
            folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
        }
        for (const std::string& name :
             {folder + "/gef-legacy/libobtgefar.so", std::string("libobtgefar.so")}) {
            void* lib = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
            if (lib == nullptr) continue;
            count = reinterpret_cast<int (*)(void)>(dlsym(lib, "gefrec_call_count"));
            get = reinterpret_cast<int (*)(int, GefRecordedCall*)>(dlsym(lib, "gefrec_get_call"));
            wait = reinterpret_cast<int (*)(int, int)>(dlsym(lib, "gefrec_wait_calls"));
            if (count && get && wait) return true;
        }
        return false;
    }
};

struct Step {
    std::string text;  // as written on the command line
    uint32_t code = 0;
    std::vector<uint8_t> cmd;
    uint32_t replyRoom = 4;
    bool decodeParam = false;  // reply is a parameter record
};

std::vector<uint8_t> words(std::initializer_list<uint32_t> list) {
    std::vector<uint8_t> bytes(list.size() * 4);
    size_t i = 0;
    for (uint32_t w : list) memcpy(bytes.data() + 4 * i++, &w, 4);
    return bytes;
}

// A whole integer (decimal, 0x hex or 0 octal, signed) that fits 32 bits, as int32 or uint32.
bool parseWord(const std::string& text, uint32_t* out) {
    const auto value = effect_host::parseWord(text);
    if (value) *out = *value;
    return value.has_value();
}

// enable | disable | device <n> | set <id> <int> | setband <id> <band> <text> | get <id> [<band>]
bool parseSteps(const std::vector<std::string>& args, std::vector<Step>* steps,
                std::string* error) {
    struct BadStep : std::invalid_argument {
        using std::invalid_argument::invalid_argument;
    };
    auto number = [](const std::string& step, const char* what, const std::string& text) {
        uint32_t value = 0;
        if (!parseWord(text, &value)) {
            throw BadStep(step + ": the " + what + " \"" + text +
                          "\" is not a 32-bit integer (decimal, or hex with 0x)");
        }
        return value;
    };
    try {
        for (size_t i = 0; i < args.size(); ++i) {
            Step step;
            const std::string& word = args[i];
            auto need = [&](size_t n, const char* values) {
                if (i + n >= args.size()) throw BadStep(word + " needs " + values);
            };
            if (word == "enable" || word == "disable") {
                step.code = word == "enable" ? EFFECT_CMD_ENABLE : EFFECT_CMD_DISABLE;
                step.text = word;
            } else if (word == "device") {
                need(1, "a device number");
                step.code = EFFECT_CMD_SET_DEVICE;
                step.cmd = words({number(word, "device", args[i + 1])});
                step.text = word + " " + args[i + 1];
                i += 1;
            } else if (word == "set") {
                need(2, "an id and a value");
                step.code = EFFECT_CMD_SET_PARAM;
                step.cmd = words(
                    {0, 4, 4, number(word, "id", args[i + 1]), number(word, "value", args[i + 2])});
                step.text = word + " " + args[i + 1] + " " + args[i + 2];
                i += 2;
            } else if (word == "setband") {
                need(3, "an id, a band and a value text");
                const std::string& text = args[i + 3];
                step.code = EFFECT_CMD_SET_PARAM;
                step.cmd =
                    words({0, 8, static_cast<uint32_t>(text.size()),
                           number(word, "id", args[i + 1]), number(word, "band", args[i + 2])});
                step.cmd.insert(step.cmd.end(), text.begin(), text.end());
                step.text = word + " " + args[i + 1] + " " + args[i + 2] + " " + text;
                i += 3;
            } else if (word == "get") {
                need(1, "an id");
                step.code = EFFECT_CMD_GET_PARAM;
                step.decodeParam = true;
                step.replyRoom = 256;
                // A number after the id is its band (negative ones too); a step is a word.
                uint32_t bandValue = 0;
                const bool band = i + 2 < args.size() && parseWord(args[i + 2], &bandValue);
                if (band) {
                    step.cmd = words({0, 8, 0, number(word, "id", args[i + 1]), bandValue});
                    step.text = word + " " + args[i + 1] + " " + args[i + 2];
                    i += 2;
                } else {
                    step.cmd = words({0, 4, 0, number(word, "id", args[i + 1])});
                    step.text = word + " " + args[i + 1];
                    i += 1;
                }
            } else {
                *error = "unknown step \"" + word + "\"";
                return false;
            }
            steps->push_back(std::move(step));
        }
    } catch (const BadStep& e) {
        *error = e.what();
        return false;
    }
    return true;
}

const char* functionShort(const char* name) {
    return strncmp(name, "gef_", 4) == 0 ? name + 4 : name;
}

// Consecutive calls of one function with the same payload (the four live sets, the two stores)
// are shown on one line with their stream types.
void printCalls(const Recorder& recorder, int from, int to, std::ostream& out) {
    std::vector<GefRecordedCall> calls;
    std::vector<std::vector<uint8_t>> payloads;
    for (int i = from; i < to; ++i) {
        GefRecordedCall call;
        if (recorder.get(i, &call) != 0) break;
        calls.push_back(call);
        payloads.emplace_back(call.payload, call.payload + (call.payload ? call.payloadSize : 0));
    }
    for (size_t i = 0; i < calls.size();) {
        size_t last = i;
        while (last + 1 < calls.size() && calls[i].hasParamInfo &&
               strcmp(calls[last + 1].function, calls[i].function) == 0 &&
               payloads[last + 1] == payloads[i] && calls[last + 1].result == calls[i].result) {
            ++last;
        }
        const GefRecordedCall& call = calls[i];
        out << "    dsp: " << functionShort(call.function);
        if (call.hasParamInfo) {
            uint32_t info[3];
            memcpy(info, call.paramInfo, sizeof(info));
            out << " stream=" << std::hex;
            for (size_t k = i; k <= last; ++k) {
                uint32_t stream;
                memcpy(&stream, calls[k].paramInfo, 4);
                out << (k == i ? "0x" : ",0x") << stream;
            }
            out << " device=0x" << info[1] << std::dec << " rate=" << info[2];
        }
        const std::vector<uint8_t>& payload = payloads[i];
        if (payload.size() >= 4 && strcmp(call.function, "gef_register_session") != 0) {
            const size_t count = payload.size() / 4;
            out << " words(" << count << "):" << std::hex;
            for (size_t w = 0; w < count && w < 16; ++w) {
                uint32_t value;
                memcpy(&value, payload.data() + 4 * w, 4);
                out << " 0x" << value;
            }
            out << std::dec;
            if (count > 16) out << " ...";
        }
        if (call.result != 0) out << " -> " << call.result;
        out << "\n";
        i = last + 1;
    }
}

// Waits until the DSP traffic of the last command has gone quiet.
int settle(const Recorder& recorder) {
    int seen = recorder.count();
    while (recorder.wait(seen + 1, kSettleMs) == 1) seen = recorder.count();
    return seen;
}

// Prints the answer; returns the first non-zero of result and reply or status word (0: taken).
int32_t printReply(const Step& step, int32_t result, uint32_t replySize,
                   const std::vector<uint8_t>& reply, std::ostream& out) {
    out << "  " << step.text << ": result " << result;
    if (!step.decodeParam) {
        int32_t word = 0;
        if (replySize >= 4 && reply.size() >= 4) {
            memcpy(&word, reply.data(), 4);
            if (reply[0] == kUnwritten && reply[1] == kUnwritten && reply[2] == kUnwritten &&
                reply[3] == kUnwritten) {
                out << ", no reply";
                word = 0;
            } else {
                out << ", reply " << word;
            }
        }
        out << "\n";
        return result != 0 ? result : word;
    }
    int32_t header[4] = {};
    memcpy(header, reply.data(), std::min<size_t>(16, reply.size()));
    out << ", status " << header[0] << ", reply size " << replySize << ", vsize " << header[2];
    const uint32_t psize = static_cast<uint32_t>(header[1]);
    const uint32_t valueAt = 12 + psize;
    if (result == 0 && header[0] == 0 && header[2] > 0 && valueAt + header[2] <= reply.size()) {
        if (psize == 8) {
            out << ", text \""
                << std::string(
                       reinterpret_cast<const char*>(reply.data() + valueAt),
                       strnlen(reinterpret_cast<const char*>(reply.data() + valueAt), header[2]))
                << "\"";
        } else {
            out << ", value";
            for (int32_t w = 0; w < header[2] / 4; ++w) {
                int32_t value;
                memcpy(&value, reply.data() + valueAt + 4 * w, 4);
                out << " " << value;
            }
        }
    }
    out << "\n";
    return result != 0 ? result : header[0];
}

int runSteps(const audio_effect_library_t* library, const std::vector<Step>& steps,
             std::ostream& out) {
    effect_handle_t handle = nullptr;
    const int32_t created = library->create_effect(&kDiVorirUuid, 0, 0, &handle);
    out << "  create: result " << created << "\n";
    if (created != 0 || handle == nullptr) {
        std::cerr << "sorvella: create_effect answered " << created << "\n";
        return 1;
    }
    Recorder recorder;
    const bool haveRecorder = recorder.load(library);
    if (!haveRecorder) out << "  (libobtgefar.so has no recorder: DSP traffic not shown)\n";
    int shown = 0;
    if (haveRecorder) {
        shown = settle(recorder);
        printCalls(recorder, 0, shown, out);
    }
    std::string firstRefused;
    int refused = 0;
    for (const Step& step : steps) {
        std::vector<uint8_t> cmd = step.cmd;
        // Filled with a marker, so a reply the command did not write shows as such.
        std::vector<uint8_t> reply(step.replyRoom, kUnwritten);
        uint32_t replySize = step.replyRoom;
        const int32_t result =
            (*handle)->command(handle, step.code, static_cast<uint32_t>(cmd.size()),
                               cmd.empty() ? nullptr : cmd.data(), &replySize, reply.data());
        if (const int32_t answer = printReply(step, result, replySize, reply, out); answer != 0) {
            if (refused++ == 0)
                firstRefused = "\"" + step.text + "\" answered " + std::to_string(answer);
        }
        if (haveRecorder) {
            const int now = settle(recorder);
            printCalls(recorder, shown, now, out);
            shown = now;
        }
    }
    const int32_t released = library->release_effect(handle);
    out << "  release: result " << released << "\n";
    if (haveRecorder) printCalls(recorder, shown, recorder.count(), out);
    if (refused > 0) {
        std::cerr << "sorvella: " << refused << " of " << steps.size()
                  << " commands refused; the first, " << firstRefused << "\n";
        return 1;
    }
    if (released != 0) {
        std::cerr << "sorvella: release_effect answered " << released << "\n";
        return 1;
    }
    return 0;
}

const std::vector<std::string> kDemoSteps = {
    "enable",  "device", "8", "set",  "16",  "3",       "set", "16",  "3",
    "setband", "2",      "3", "-2.5", "get", "2",       "3",   "set", "1",
    "7",       "get",    "1", "get",  "19",  "disable", "get", "25"};

int runDemo(const effect_host::PluginLibrary& plugin, std::ostream& out) {
    if (!plugin.hasLegacyRecord()) {
        out << "  not a legacy effect library\n";
        return 1;
    }
    std::vector<Step> steps;
    std::string error;
    parseSteps(kDemoSteps, &steps, &error);
    return runSteps(plugin.legacyRecord(), steps, out);
}

void printUsage(std::ostream& out) {
    out << "usage: effect-host sorvella [--lib=<libdir>] [step...]\n"
        << "  steps: enable | disable | device <n> | set <id> <int> |\n"
        << "         setband <id> <band> <text> | get <id> [<band>]\n";
}

int runCommand(const std::vector<std::string>& args, std::ostream& out) {
    std::vector<std::string> rest = args;
    std::string libraryDir = effect_host::defaultLibraryDir();
    std::vector<Step> steps;
    std::string error;
    // Only in front: further on, "--help" may be the text of a setband step.
    if (!rest.empty() && rest[0] == "--help") {
        printUsage(out);
        return 0;
    }
    if (!rest.empty() && rest[0].rfind("--lib=", 0) == 0) {
        libraryDir = rest[0].substr(6);
        rest.erase(rest.begin());
        if (libraryDir.empty()) error = "--lib= needs a folder";
    }
    if (rest.empty()) rest = kDemoSteps;
    if (!error.empty() || !parseSteps(rest, &steps, &error)) {
        std::cerr << "sorvella: " << error << "\n";
        printUsage(std::cerr);
        return 2;
    }
    std::string loadError;
    auto plugin = effect_host::PluginLibrary::open(libraryDir + "/libsorvella.so", &loadError);
    if (!plugin || !plugin->hasLegacyRecord()) {
        std::cerr << "sorvella: " << (plugin ? "no legacy record" : loadError) << "\n";
        return 1;
    }
    return runSteps(plugin->legacyRecord(), steps, out);
}

const effect_host::JobRegistration kRegistration({
    .name = "sorvella",
    .pluginFileName = "libsorvella.so",
    .help = "send DiVorir commands and show what reached the DSP",
    .implementationUuids = {"5b8e36a5-144a-4c38-b1d7-0002a5d5c51b"},
    .demo = runDemo,
    .command = runCommand,
});

}  // namespace
