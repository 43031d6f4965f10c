// Loads libhelmsic.so as the platform's effect factory does and builds what a client sends it:
// common parameters, devices, vendor parameter records. Shared by the tests and the benchmark.
#pragma once

#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <aidl/android/hardware/audio/effect/VendorExtension.h>
#include <aidl/android/media/audio/common/AudioDeviceDescription.h>
#include <aidl/android/media/audio/common/AudioUuid.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "FloatCommon.h"

namespace helmsic_test {

using ::aidl::android::hardware::audio::effect::CommandId;
using ::aidl::android::hardware::audio::effect::DefaultExtension;
using ::aidl::android::hardware::audio::effect::Descriptor;
using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::android::hardware::audio::effect::VendorExtension;
using ::aidl::android::media::audio::common::AudioDeviceDescription;
using ::aidl::android::media::audio::common::AudioDeviceType;
using ::aidl::android::media::audio::common::AudioUuid;

using CreateEffectFn = binder_exception_t (*)(const AudioUuid*, std::shared_ptr<IEffect>*);
using QueryEffectFn = binder_exception_t (*)(const AudioUuid*, Descriptor*);
using DestroyEffectFn = binder_exception_t (*)(const std::shared_ptr<IEffect>&);

// The plug-in, loaded once per process and never unloaded (as the factory keeps it).
struct Plugin {
    // handle stays null if dlopen fails. The three function pointers then stay null too, and
    // calling them crashes the test.
    void* handle = nullptr;
    CreateEffectFn createEffect = nullptr;
    QueryEffectFn queryEffect = nullptr;
    DestroyEffectFn destroyEffect = nullptr;

    static const Plugin& get() {
        // A function-local static is built once, on first use, even if several threads call get()
        // at the same time.
        static const Plugin plugin = [] {
            Plugin p;
            // RTLD_NOW resolves every symbol at load, so an unresolved import fails here.
            // RTLD_LOCAL keeps the library's symbols out of the global scope, so lookups must go
            // through this handle.
            p.handle = dlopen(HELMSIC_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
            if (p.handle == nullptr) return p;
            // The factory entry points are looked up by their unmangled C names.
            p.createEffect = reinterpret_cast<CreateEffectFn>(dlsym(p.handle, "createEffect"));
            p.queryEffect = reinterpret_cast<QueryEffectFn>(dlsym(p.handle, "queryEffect"));
            p.destroyEffect = reinterpret_cast<DestroyEffectFn>(dlsym(p.handle, "destroyEffect"));
            return p;
        }();
        return plugin;
    }
};

inline AudioUuid uuid(uint32_t timeLow, uint16_t timeMid, uint16_t timeHi, uint16_t clockSeq,
                      std::vector<uint8_t> node) {
    AudioUuid u;
    // timeLow is a 32-bit signed field, so values above 0x7FFFFFFF wrap to negative with the same
    // bits. The 16-bit fields fit without change.
    u.timeLow = static_cast<int32_t>(timeLow);
    u.timeMid = timeMid;
    u.timeHiAndVersion = timeHi;
    u.clockSeq = clockSeq;
    // Callers pass six bytes; the factory test flips byte 5.
    u.node = std::move(node);
    return u;
}

inline AudioUuid implementationUuid() {
    return uuid(0x9D4921DA, 0x8225, 0x4F29, 0xAEFA, {0x39, 0x53, 0x7A, 0x04, 0xBC, 0xAA});
}
inline AudioUuid typeUuid() {
    return uuid(0xFA81DBDE, 0x588B, 0x11ED, 0x9B6A, {0x02, 0x42, 0xAC, 0x12, 0x00, 0x02});
}

// Stereo (or `channelMask`) float PCM at 48 kHz, 960 frames each way.
inline Parameter::Common common(int32_t channelMask = 0x3) {
    // With no argument the mask is 0x3.
    return floatCommon(channelMask);
}

// The default connection "" leaves the description with an empty connection.
inline AudioDeviceDescription device(AudioDeviceType type, const char* connection = "") {
    AudioDeviceDescription d;
    d.type = type;
    d.connection = connection;
    return d;
}

// Little-endian bytes of int32 words.
inline std::vector<uint8_t> words(std::initializer_list<int32_t> list) {
    // Each value takes 4 bytes in host byte order; words({1}) gives 01 00 00 00 on a little-endian
    // host.
    std::vector<uint8_t> bytes(list.size() * 4);
    size_t i = 0;
    for (int32_t w : list) std::memcpy(bytes.data() + 4 * i++, &w, 4);
    return bytes;
}
inline std::vector<uint8_t> floats(std::initializer_list<float> list) {
    // Same layout as words(), one 4-byte float each.
    std::vector<uint8_t> bytes(list.size() * 4);
    size_t i = 0;
    for (float f : list) std::memcpy(bytes.data() + 4 * i++, &f, 4);
    return bytes;
}
inline std::vector<uint8_t> text(const std::string& s) {
    // Copies the characters only, with no terminating zero byte.
    return std::vector<uint8_t>(s.begin(), s.end());
}

// An effect_param_t record: status 0, psize 4, vsize, the id, then the value.
inline std::vector<uint8_t> record(int32_t id, const std::vector<uint8_t>& value) {
    // A 16-byte header is followed by the value. Bytes 0–3 stay zero as the status. record(9,
    // words({1})) is 20 bytes: 0, 4, 4, 9, then 1.
    std::vector<uint8_t> r(16 + value.size(), 0);
    const uint32_t psize = 4;
    const auto vsize = static_cast<uint32_t>(value.size());
    std::memcpy(r.data() + 4, &psize, 4);
    std::memcpy(r.data() + 8, &vsize, 4);
    std::memcpy(r.data() + 12, &id, 4);
    // An empty value, as with id 516 in the head-tracking test, yields a bare 16-byte record.
    if (!value.empty()) std::memcpy(r.data() + 16, value.data(), value.size());
    return r;
}

inline VendorExtension vendor(const std::vector<uint8_t>& bytes) {
    DefaultExtension extension;
    extension.bytes = bytes;
    VendorExtension v;
    // The record travels as the bytes of a DefaultExtension set into the VendorExtension's
    // parcelable holder.
    v.extension.setParcelable(extension);
    return v;
}

inline ndk::ScopedAStatus setVendor(IEffect& effect, int32_t id,
                                    const std::vector<uint8_t>& value) {
    // The record is wrapped as Parameter.specific.vendorEffect, the path a client uses for vendor
    // settings.
    return effect.setParameter(Parameter::make<Parameter::specific>(
        Parameter::Specific::make<Parameter::Specific::vendorEffect>(vendor(record(id, value)))));
}

inline ndk::ScopedAStatus setDevice(IEffect& effect, const AudioDeviceDescription& d) {
    // Each call sends a list holding this single device.
    return effect.setParameter(
        Parameter::make<Parameter::deviceDescription>(std::vector<AudioDeviceDescription>{d}));
}

}  // namespace helmsic_test
