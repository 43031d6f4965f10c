// A message: a `what` code, a target handler and named, typed entries.
//
// A message is filled on one thread and then posted; after post() only the handler's thread
// reads it. The entry store is not locked: do not change a message another thread is reading.
#pragma once

#include <media/stagefright/foundation/ABuffer.h>
#include <media/stagefright/foundation/AHandler.h>
#include <media/stagefright/foundation/ALooper.h>
#include <sys/types.h>
#include <utils/Errors.h>
#include <utils/RefBase.h>

#include <cstdint>
#include <string>
#include <vector>

namespace android {

struct AMessage : public RefBase {
    AMessage();
    explicit AMessage(uint32_t what, const sp<const AHandler>& handler = nullptr);

    uint32_t what() const { return mWhat; }
    void setWhat(uint32_t what) { mWhat = what; }
    // Addresses the message to a registered handler (null: no target).
    void setTarget(const sp<const AHandler>& handler);

    // Queues the message on the target's looper, due after delayUs (negative: now).
    // -ENOENT (NAME_NOT_FOUND) when there is no target or its looper is gone.
    status_t post(int64_t delayUs = 0);

    void setInt32(const char* name, int32_t value);
    void setInt64(const char* name, int64_t value);
    void setSize(const char* name, size_t value);
    void setFloat(const char* name, float value);
    void setDouble(const char* name, double value);
    void setPointer(const char* name, void* value);
    void setString(const char* name, const char* s, ssize_t len = -1);
    void setString(const char* name, const std::string& s);
    void setObject(const char* name, const sp<RefBase>& obj);
    void setBuffer(const char* name, const sp<ABuffer>& buffer);
    void setMessage(const char* name, const sp<AMessage>& obj);

    // Each find returns false, leaving *value untouched, when the name is missing or holds
    // another type.
    bool findInt32(const char* name, int32_t* value) const;
    bool findInt64(const char* name, int64_t* value) const;
    bool findSize(const char* name, size_t* value) const;
    bool findFloat(const char* name, float* value) const;
    bool findDouble(const char* name, double* value) const;
    bool findPointer(const char* name, void** value) const;
    bool findString(const char* name, std::string* value) const;
    bool findObject(const char* name, sp<RefBase>* obj) const;
    bool findBuffer(const char* name, sp<ABuffer>* buffer) const;
    bool findMessage(const char* name, sp<AMessage>* obj) const;

    bool contains(const char* name) const;
    size_t countEntries() const { return mItems.size(); }
    // Removes every entry; what and target stay.
    void clear();
    // A copy with the same what, target and entries (objects shared, not copied).
    sp<AMessage> dup() const;

    enum Type {
        kTypeInt32,
        kTypeInt64,
        kTypeSize,
        kTypeFloat,
        kTypeDouble,
        kTypePointer,
        kTypeString,
        kTypeObject,
        kTypeMessage,
        kTypeBuffer,
    };

  protected:
    ~AMessage() override;

  private:
    friend struct ALooper;

    struct Item {
        std::string name;
        Type type;
        union {
            int32_t int32Value;
            int64_t int64Value;
            size_t sizeValue;
            float floatValue;
            double doubleValue;
            void* ptrValue;
        } u;
        std::string stringValue;
        sp<RefBase> refValue;
    };

    Item& allocateItem(const char* name, Type type);
    const Item* findItem(const char* name, Type type) const;
    // Runs on the looper thread.
    void deliver();

    uint32_t mWhat = 0;
    ALooper::handler_id mTarget = 0;
    wp<AHandler> mHandler;
    wp<ALooper> mLooper;
    std::vector<Item> mItems;
};

}  // namespace android
