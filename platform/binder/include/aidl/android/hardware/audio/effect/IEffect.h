/*
 * Declares the binder interface for one effect instance. open takes common and optional specific
 * parameters and fills three fast message queue descriptors. The other methods send commands, read
 * state and the descriptor, set and read parameters, reopen the queues and close. Every method
 * returns a ScopedAStatus, those with a result write it through an out-pointer, and all are pure
 * virtual, so a BnEffect subclass supplies the behaviour. The version and hash constants are what
 * BnEffect reports.
 */
#pragma once

// The effect interface, version 2: one effect instance as a client sees it.

#include <aidl/android/hardware/audio/effect/CommandId.h>
#include <aidl/android/hardware/audio/effect/Descriptor.h>
#include <aidl/android/hardware/audio/effect/Parameter.h>
#include <aidl/android/hardware/audio/effect/State.h>
#include <aidl/android/hardware/common/fmq/MQDescriptor.h>
#include <aidl/android/hardware/common/fmq/SynchronizedReadWrite.h>
#include <android/binder_auto_utils.h>
#include <android/binder_interface_utils.h>
#include <android/binder_parcelable_utils.h>
#include <android/binder_to_string.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

namespace aidl::android::hardware::audio::effect {

class IEffect : public ::ndk::ICInterface {
  public:
    static constexpr const char* descriptor = "android.hardware.audio.effect.IEffect";
    // version 2 is what BnEffect::getInterfaceVersion returns; change it together with hash
    // whenever the interface changes.
    static inline const int32_t version = 2;
    static inline const std::string hash = "effect-v2-local";

    IEffect() = default;
    ~IEffect() override = default;

    // One record per processing pass on the status queue.
    class Status {
      public:
        static constexpr const char* descriptor = "android.hardware.audio.effect.IEffect.Status";
        static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

        // The three int32 fields default to 0, so a default Status reads as status 0 with
        // fmqConsumed and fmqProduced both 0.
        int32_t status = 0;
        int32_t fmqConsumed = 0;
        int32_t fmqProduced = 0;

        bool operator==(const Status&) const = default;

        std::string toString() const {
            std::ostringstream _aidl_os;
            // Prints the ints directly: status 0, fmqConsumed 256 and fmqProduced 256 yield
            // "Status{status: 0, fmqConsumed: 256, fmqProduced: 256}".
            _aidl_os << "Status{status: " << status << ", fmqConsumed: " << fmqConsumed
                     << ", fmqProduced: " << fmqProduced << "}";
            return _aidl_os.str();
        }
    };

    // Descriptors of the status and data queues an open effect hands to its client. Owns the
    // queues' file descriptors, so it is move-only.
    class OpenEffectReturn {
      public:
        static constexpr const char* descriptor =
            "android.hardware.audio.effect.IEffect.OpenEffectReturn";
        static const inline ::ndk::parcelable_stability_t _aidl_stability = ::ndk::STABILITY_VINTF;

        ::aidl::android::hardware::common::fmq::MQDescriptor<
            IEffect::Status, ::aidl::android::hardware::common::fmq::SynchronizedReadWrite>
            statusMQ;
        ::aidl::android::hardware::common::fmq::MQDescriptor<
            float, ::aidl::android::hardware::common::fmq::SynchronizedReadWrite>
            inputDataMQ;
        ::aidl::android::hardware::common::fmq::MQDescriptor<
            float, ::aidl::android::hardware::common::fmq::SynchronizedReadWrite>
            outputDataMQ;

        // Equality compares all three descriptors, so two returns match only if every queue
        // descriptor matches.
        bool operator==(const OpenEffectReturn&) const = default;

        std::string toString() const {
            return "OpenEffectReturn{statusMQ: " + statusMQ.toString() +
                   ", inputDataMQ: " + inputDataMQ.toString() +
                   ", outputDataMQ: " + outputDataMQ.toString() + "}";
        }
    };

    // in_specific may be empty, letting a caller open without an effect-specific parameter; the
    // queue descriptors come back through _aidl_return.
    virtual ::ndk::ScopedAStatus open(const Parameter::Common& in_common,
                                      const std::optional<Parameter::Specific>& in_specific,
                                      IEffect::OpenEffectReturn* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus close() = 0;
    virtual ::ndk::ScopedAStatus getDescriptor(Descriptor* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus command(CommandId in_commandId) = 0;
    virtual ::ndk::ScopedAStatus getState(State* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus setParameter(const Parameter& in_param) = 0;
    // in_paramId picks what is read: a vendor extension, a volume field, or a common parameter
    // named by its Parameter::Tag.
    virtual ::ndk::ScopedAStatus getParameter(const Parameter::Id& in_paramId,
                                              Parameter* _aidl_return) = 0;
    // reopen fills an OpenEffectReturn like open does, but takes no parameters.
    virtual ::ndk::ScopedAStatus reopen(IEffect::OpenEffectReturn* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) = 0;
};

}  // namespace aidl::android::hardware::audio::effect
