/*
 * Turns effect descriptors into text for people to read, and UUID text into AudioUuid fields and
 * back. listDescriptors is the entry point: it prints the plug-in's name and path, then runs
 * listAidl, listLegacy or both. Each of those parses every UUID with parseUuid, asks the plug-in
 * for that UUID's descriptor, and either prints it or reports the refusal. The statuses of the two
 * paths are ORed, so one failure anywhere makes the result 1. The legacy path exists only when
 * EFFECT_HOST_HAS_LEGACY_EFFECTS is set at build time.
 */
#include "DescriptorText.h"

#include <android/binder_to_string.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace effect_host {

namespace {

using ::aidl::android::hardware::audio::effect::Flags;

// Reads 1 to 16 hexadecimal digits of either case, with no prefix or sign; 16 digits is the most
// that fits in 64 bits, so the sum never wraps. Example: "1F" gives 1*16 + 15 = 31. Any other
// character, or empty text, gives nullopt.
std::optional<uint64_t> parseHex(std::string_view text) {
    if (text.empty() || text.size() > 16) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return value;
}

// Names only the binder exception codes listed here; any other code gets the generic word, and the
// caller prints the number beside it either way.
const char* exceptionName(binder_exception_t code) {
    switch (code) {
        case EX_NONE:
            return "EX_NONE";
        case EX_ILLEGAL_ARGUMENT:
            return "EX_ILLEGAL_ARGUMENT";
        case EX_NULL_POINTER:
            return "EX_NULL_POINTER";
        case EX_ILLEGAL_STATE:
            return "EX_ILLEGAL_STATE";
        case EX_UNSUPPORTED_OPERATION:
            return "EX_UNSUPPORTED_OPERATION";
        default:
            return "exception";
    }
}

std::string flagsText(const Flags& flags) {
    std::string text =
        "type " + ::aidl::android::hardware::audio::effect::toString(flags.type) + ", insert " +
        ::aidl::android::hardware::audio::effect::toString(flags.insert) + ", volume " +
        ::aidl::android::hardware::audio::effect::toString(flags.volume) + ", hardware " +
        ::aidl::android::hardware::audio::effect::toString(flags.hwAcceleratorMode);
    // The four enumerated fields always appear. Indications follow only when at least one is set,
    // space-separated in this table's order: with offload and bypass set, the text ends ";
    // indications: offload bypass".
    const std::pair<bool, const char*> indications[] = {
        {flags.offloadIndication, "offload"},
        {flags.deviceIndication, "device"},
        {flags.audioModeIndication, "audio-mode"},
        {flags.audioSourceIndication, "audio-source"},
        {flags.bypass, "bypass"},
        {flags.sinkMetadataIndication, "sink-metadata"},
        {flags.sourceMetadataIndication, "source-metadata"},
    };
    std::string set;
    for (const auto& [on, name] : indications) {
        if (on) set += std::string(set.empty() ? "" : " ") + name;
    }
    if (!set.empty()) text += "; indications: " + set;
    return text;
}

int listAidl(const PluginLibrary& plugin, const std::vector<std::string>& uuids, std::ostream& out,
             std::ostream& err) {
    int status = 0;
    // Every UUID is tried even after one fails; a failure only sets the status to 1.
    for (const std::string& text : uuids) {
        const std::optional<AudioUuid> uuid = parseUuid(text);
        if (!uuid) {
            err << "effect-host: \"" << text << "\" is not a UUID\n";
            status = 1;
            continue;
        }
        Descriptor descriptor;
        // queryEffect() yields the plug-in's entry point, which is called with the parsed UUID;
        // any code but EX_NONE leaves the descriptor unprinted.
        const binder_exception_t code = plugin.queryEffect()(&*uuid, &descriptor);
        if (code != EX_NONE) {
            err << "effect-host: " << plugin.fileName() << ": queryEffect(" << text
                << ") refused with " << code << " (" << exceptionName(code) << ")\n";
            status = 1;
            continue;
        }
        printDescriptor(descriptor, out);
    }
    return status;
}

#if EFFECT_HOST_HAS_LEGACY_EFFECTS
std::string legacyUuidText(const effect_uuid_t& uuid) {
    // The 36 characters plus the terminator fit in 40 bytes.
    char text[40];
    snprintf(text, sizeof(text), "%08" PRIx32 "-%04x-%04x-%04x-%02x%02x%02x%02x%02x%02x",
             uuid.timeLow, uuid.timeMid, uuid.timeHiAndVersion, uuid.clockSeq, uuid.node[0],
             uuid.node[1], uuid.node[2], uuid.node[3], uuid.node[4], uuid.node[5]);
    return text;
}

// A fixed-size text field that a library may have filled to the last byte.
std::string boundedText(const char* field, size_t size) {
    // strnlen stops at `size`, so a field filled to the last byte with no terminator yields
    // exactly `size` characters and nothing is read past it.
    return std::string(field, strnlen(field, size));
}

std::string legacyFlagsText(uint32_t flags) {
    static const char* const kTypes[] = {"INSERT", "AUXILIARY", "REPLACE", "PRE_PROC", "POST_PROC"};
    static const char* const kInserts[] = {"ANY", "FIRST", "LAST", "EXCLUSIVE"};
    static const char* const kVolumes[] = {"NONE", "CTRL", "IND", "MONITOR"};
    static const char* const kHardware[] = {"NONE", "SIMPLE", "TUNNEL", "3"};
    // Type and volume are printed as numbers when they fall outside their name tables.
    const uint32_t type = (flags & EFFECT_FLAG_TYPE_MASK) >> EFFECT_FLAG_TYPE_SHIFT;
    const uint32_t volume = (flags & EFFECT_FLAG_VOLUME_MASK) >> EFFECT_FLAG_VOLUME_SHIFT;
    char raw[16];
    // "0x" plus eight digits plus the terminator take 11 of the 16 bytes.
    snprintf(raw, sizeof(raw), "0x%08" PRIx32, flags);
    std::string text =
        std::string(raw) + ": type " +
        (type < std::size(kTypes) ? kTypes[type] : std::to_string(type)) + ", insert " +
        kInserts[(flags & EFFECT_FLAG_INSERT_MASK) >> EFFECT_FLAG_INSERT_SHIFT] + ", volume " +
        (volume < std::size(kVolumes) ? kVolumes[volume] : std::to_string(volume)) + ", hardware " +
        kHardware[(flags & EFFECT_FLAG_HW_ACC_MASK) >> EFFECT_FLAG_HW_ACC_SHIFT];
    const std::pair<uint32_t, const char*> indications[] = {
        {EFFECT_FLAG_DEVICE_IND, "device"},
        {EFFECT_FLAG_AUDIO_MODE_IND, "audio-mode"},
        {EFFECT_FLAG_AUDIO_SOURCE_IND, "audio-source"},
        {EFFECT_FLAG_OFFLOAD_SUPPORTED, "offload"},
        {EFFECT_FLAG_NO_PROCESS, "no-process"},
    };
    std::string set;
    for (const auto& [bit, name] : indications) {
        if ((flags & bit) != 0) set += std::string(set.empty() ? "" : " ") + name;
    }
    if (!set.empty()) text += "; indications: " + set;
    // These are all the bits the text above names; whatever remains is shown in hex, so no set bit
    // goes unreported.
    constexpr uint32_t kDecoded =
        EFFECT_FLAG_TYPE_MASK | EFFECT_FLAG_INSERT_MASK | EFFECT_FLAG_VOLUME_MASK |
        EFFECT_FLAG_HW_ACC_MASK | EFFECT_FLAG_DEVICE_IND | EFFECT_FLAG_AUDIO_MODE_IND |
        EFFECT_FLAG_AUDIO_SOURCE_IND | EFFECT_FLAG_OFFLOAD_SUPPORTED | EFFECT_FLAG_NO_PROCESS;
    if ((flags & ~kDecoded) != 0) {
        snprintf(raw, sizeof(raw), "0x%08" PRIx32, flags & ~kDecoded);
        text += std::string("; other bits ") + raw;
    }
    return text;
}

int listLegacy(const PluginLibrary& plugin, const std::vector<std::string>& uuids,
               std::ostream& out, std::ostream& err) {
    const audio_effect_library_t* record = plugin.legacyRecord();
    // A null name or implementor prints as empty. The version's high 16 bits are the major and its
    // low 16 the minor, so 0x00030001 prints "3.1".
    out << "legacy library \"" << (record->name ? record->name : "") << "\" by \""
        << (record->implementor ? record->implementor : "") << "\", interface version "
        << (record->version >> 16) << "." << (record->version & 0xffff) << "\n";
    // Without this entry point no UUID can be looked up, so the whole legacy listing fails at
    // once.
    if (record->get_descriptor == nullptr) {
        err << "effect-host: " << plugin.fileName() << ": AELI has no get_descriptor\n";
        return 1;
    }
    int status = 0;
    for (const std::string& text : uuids) {
        const std::optional<AudioUuid> aidlUuid = parseUuid(text);
        if (!aidlUuid) {
            err << "effect-host: \"" << text << "\" is not a UUID\n";
            status = 1;
            continue;
        }
        // The legacy struct has narrower unsigned fields. The casts keep the low bits, and
        // parseUuid filled those fields from at most 8 or 4 hex digits, so no value is lost.
        effect_uuid_t uuid{};
        uuid.timeLow = static_cast<uint32_t>(aidlUuid->timeLow);
        uuid.timeMid = static_cast<uint16_t>(aidlUuid->timeMid);
        uuid.timeHiAndVersion = static_cast<uint16_t>(aidlUuid->timeHiAndVersion);
        uuid.clockSeq = static_cast<uint16_t>(aidlUuid->clockSeq);
        std::memcpy(uuid.node, aidlUuid->node.data(), sizeof(uuid.node));
        // Zero-initialised, so any field the library leaves unset prints as zero.
        effect_descriptor_t descriptor{};
        const int32_t code = record->get_descriptor(&uuid, &descriptor);
        if (code != 0) {
            err << "effect-host: " << plugin.fileName() << ": get_descriptor(" << text
                << ") refused with " << code << "\n";
            status = 1;
            continue;
        }
        // Name and implementor go through boundedText because they are fixed-size arrays.
        // apiVersion splits into major.minor the same way the library version does.
        out << "effect \"" << boundedText(descriptor.name, sizeof(descriptor.name)) << "\" by \""
            << boundedText(descriptor.implementor, sizeof(descriptor.implementor)) << "\"\n"
            << "  type:        " << legacyUuidText(descriptor.type) << "\n"
            << "  uuid:        " << legacyUuidText(descriptor.uuid) << "\n"
            << "  flags:       " << legacyFlagsText(descriptor.flags) << "\n"
            << "  api version: " << (descriptor.apiVersion >> 16) << "."
            << (descriptor.apiVersion & 0xffff) << "\n"
            << "  cpu load:    " << descriptor.cpuLoad
            << " (0.1 MIPS), memory: " << descriptor.memoryUsage << " KB\n";
    }
    return status;
}
#endif

}  // namespace

std::optional<AudioUuid> parseUuid(std::string_view text) {
    // 8-4-4-4-12 hexadecimal digits.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-') {
        return std::nullopt;
    }
    // The offsets skip the dashes at 8, 13, 18 and 23, so the fields start at 0, 9, 14 and 19, and
    // the node starts at 24.
    const auto timeLow = parseHex(text.substr(0, 8));
    const auto timeMid = parseHex(text.substr(9, 4));
    const auto timeHi = parseHex(text.substr(14, 4));
    const auto clockSeq = parseHex(text.substr(19, 4));
    if (!timeLow || !timeMid || !timeHi || !clockSeq) return std::nullopt;
    AudioUuid uuid;
    // timeLow goes through uint32, so eight digits above 7fffffff, such as "bb8c97a8", keep their
    // bits in the signed field as a negative number; uuidToString casts back to recover them.
    uuid.timeLow = static_cast<int32_t>(static_cast<uint32_t>(*timeLow));
    uuid.timeMid = static_cast<int32_t>(*timeMid);
    uuid.timeHiAndVersion = static_cast<int32_t>(*timeHi);
    uuid.clockSeq = static_cast<int32_t>(*clockSeq);
    for (size_t i = 0; i < 6; ++i) {
        // Each node byte is two digits, at offsets 24, 26 and so on up to 34, covering the last
        // twelve characters.
        const auto byte = parseHex(text.substr(24 + 2 * i, 2));
        if (!byte) return std::nullopt;
        uuid.node.push_back(static_cast<uint8_t>(*byte));
    }
    return uuid;
}

std::string uuidToString(const AudioUuid& uuid) {
    // A node of any other length does not fit the fixed layout, so the fields' own toString is
    // used instead.
    if (uuid.node.size() != 6) return uuid.toString();
    char text[40];
    // Masking to 16 bits keeps a negative field to four digits. With timeLow cast to uint32, the
    // output from a six-byte node is always 36 characters, and text that parseUuid accepted comes
    // back in lowercase.
    snprintf(text, sizeof(text),
             "%08" PRIx32 "-%04" PRIx32 "-%04" PRIx32 "-%04" PRIx32 "-%02x%02x%02x%02x%02x%02x",
             static_cast<uint32_t>(uuid.timeLow), static_cast<uint32_t>(uuid.timeMid) & 0xffff,
             static_cast<uint32_t>(uuid.timeHiAndVersion) & 0xffff,
             static_cast<uint32_t>(uuid.clockSeq) & 0xffff, uuid.node[0], uuid.node[1],
             uuid.node[2], uuid.node[3], uuid.node[4], uuid.node[5]);
    return text;
}

void printDescriptor(const Descriptor& descriptor, std::ostream& out) {
    const Descriptor::Common& common = descriptor.common;
    out << "effect \"" << common.name << "\" by \"" << common.implementor << "\"\n"
        << "  type:        " << uuidToString(common.id.type) << "\n"
        << "  uuid:        " << uuidToString(common.id.uuid) << "\n";
    // The proxy line appears only when the descriptor carries one.
    if (common.id.proxy) out << "  proxy:       " << uuidToString(*common.id.proxy) << "\n";
    out << "  flags:       " << flagsText(common.flags) << "\n"
        << "  cpu load:    " << common.cpuLoad << ", memory: " << common.memoryUsage << "\n"
        << "  capability:  " << descriptor.capability.toString() << "\n";
}

int listDescriptors(const PluginLibrary& plugin, const std::vector<std::string>& uuids,
                    std::ostream& out, std::ostream& err) {
    // The name and path line is written first, even when the listing then fails.
    out << plugin.fileName() << " (" << plugin.path() << ")\n";
    // A plug-in cannot be asked which effects it has, so with no UUIDs there is nothing to query.
    if (uuids.empty()) {
        err << "effect-host: no implementation UUID is known for " << plugin.fileName()
            << "; give them after the path: effect-host list <lib.so> <uuid>...\n";
        return 1;
    }
    int status = 0;
    // A plug-in with both entry points is listed twice, once per path. With neither, only the
    // header line is written and 0 is returned.
    if (plugin.hasAidlEntryPoints()) status |= listAidl(plugin, uuids, out, err);
#if EFFECT_HOST_HAS_LEGACY_EFFECTS
    if (plugin.hasLegacyRecord()) status |= listLegacy(plugin, uuids, out, err);
#endif
    return status;
}

}  // namespace effect_host
