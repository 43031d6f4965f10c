// Entry points of the legacy sound-enhancement effect library (libsorvella.so).
#pragma once

#include <hardware/audio_effect.h>
#include <stdint.h>

#define DIVORIR_EXPORT __attribute__((visibility("default")))

class OdspDivorirGefDriver;

// One created effect. The handle given to the factory is its address, so the interface pointer
// must come first.
struct DiVorirContext {
    const struct effect_interface_s* itfe;
    int32_t appId;
    effect_config_t config;
    bool skipNextDisable;
    OdspDivorirGefDriver* driver;
};

extern "C" {
DIVORIR_EXPORT extern audio_effect_library_t AELI;
DIVORIR_EXPORT extern const struct effect_interface_s gDiVorirInterface;
DIVORIR_EXPORT extern const int32_t gPresetDSP_HP[32];
DIVORIR_EXPORT extern const int32_t gPresetDSP_SPK[21];
DIVORIR_EXPORT extern const int32_t DSPVarFS[5];

DIVORIR_EXPORT int32_t DiVorirLib_Create(const effect_uuid_t* uuid, int32_t sessionId, int32_t ioId,
                                         effect_handle_t* pHandle);
DIVORIR_EXPORT int32_t DiVorirLib_Release(effect_handle_t handle);
DIVORIR_EXPORT int32_t DiVorirLib_GetDescriptor(const effect_uuid_t* uuid,
                                                effect_descriptor_t* out);
DIVORIR_EXPORT int32_t DiVorirLib_QueryNumberEffects(uint32_t* out);
DIVORIR_EXPORT int32_t DiVorirLib_QueryEffect(uint32_t index, effect_descriptor_t* out);
DIVORIR_EXPORT int32_t DiVorir_process(effect_handle_t self, audio_buffer_t* in,
                                       audio_buffer_t* out);
DIVORIR_EXPORT int32_t DiVorir_command(effect_handle_t self, uint32_t cmdCode, uint32_t cmdSize,
                                       void* pCmdData, uint32_t* replySize, void* pReplyData);
DIVORIR_EXPORT int32_t DiVorir_getDescriptor(effect_handle_t self, effect_descriptor_t* out);
DIVORIR_EXPORT int32_t DiVorir_setConfig(DiVorirContext* context, const effect_config_t* config);
DIVORIR_EXPORT void DiVorir_getConfig(DiVorirContext* context, effect_config_t* out);
DIVORIR_EXPORT int32_t DiVorir_allocateAppId(void);
DIVORIR_EXPORT void DiVorir_releaseAppId(int32_t slot);
// Record of nine uint32 fields (parameterInfoInit) / a record with a flag byte at offset 12.
DIVORIR_EXPORT void parameterInfoInit(uint32_t* record);
DIVORIR_EXPORT int32_t Divorir_getDeviceIndex(const uint8_t* record);
}

DIVORIR_EXPORT bool cmp(int32_t a, int32_t b);
