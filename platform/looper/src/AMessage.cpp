// Implements a message that carries a `what` code and a list of named, typed entries, addressed to
// a handler registered with a looper. setTarget records the handler's id together with weak
// references to the handler and its looper. post() hands the message to that looper only while the
// looper can still be promoted. The looper later calls deliver(), which passes the message on only
// if the handler still exists and still holds the recorded id. Each setter and finder goes through
// allocateItem and findItem, which look entries up by name in one vector.
#define LOG_TAG "AMessage"

#include <log/log.h>
#include <media/stagefright/foundation/AMessage.h>

#include <cstring>

namespace android {

AMessage::AMessage() = default;

AMessage::AMessage(uint32_t what, const sp<const AHandler>& handler) : mWhat(what) {
    setTarget(handler);
}

AMessage::~AMessage() = default;

// A null handler leaves the message with target id 0, and post() then refuses it.
void AMessage::setTarget(const sp<const AHandler>& handler) {
    if (handler == nullptr) {
        mTarget = 0;
        mHandler.clear();
        mLooper.clear();
        return;
    }
    mTarget = handler->id();
    mHandler = handler->getHandler();
    mLooper = handler->getLooper();
}

status_t AMessage::post(int64_t delayUs) {
    sp<ALooper> looper = mLooper.promote();
    // An id of 0 means no target was set. A looper that can no longer be promoted has been
    // destroyed.
    if (mTarget == 0 || looper == nullptr) {
        ALOGW("failed to post message %#x: no target or its looper is gone", mWhat);
        return -ENOENT;
    }
    looper->post(this, delayUs);
    return OK;
}

void AMessage::deliver() {
    // The message holds the handler only weakly, so a handler whose last strong reference was
    // dropped while the message waited in the queue is not kept alive by it.
    sp<AHandler> handler = mHandler.promote();
    // Gone, or unregistered (or registered again under a new id) since the message was addressed.
    if (handler == nullptr || handler->id() != mTarget) {
        ALOGV("dropping message %#x for handler id %d", mWhat, mTarget);
        return;
    }
    handler->deliverMessage(this);
}

// An entry whose name already exists is reused and takes the new type, so setInt32("i32", -5)
// followed by setInt32("i32", 6) leaves one entry. Its string and reference values are emptied
// first, so a value of the old type is not carried over.
AMessage::Item& AMessage::allocateItem(const char* name, Type type) {
    for (Item& item : mItems) {
        if (item.name == name) {
            item.type = type;
            item.stringValue.clear();
            item.refValue.clear();
            return item;
        }
    }
    mItems.push_back(Item{name, type, {}, {}, {}});
    return mItems.back();
}

const AMessage::Item* AMessage::findItem(const char* name, Type type) const {
    for (const Item& item : mItems) {
        // The first entry with the name decides the lookup. If its type differs, the lookup fails
        // even though the name exists, so findInt32 on an int64 entry returns false.
        if (item.name == name) return item.type == type ? &item : nullptr;
    }
    return nullptr;
}

#define AMESSAGE_BASIC_TYPE(NAME, FIELD, TYPE, KIND)                 \
    void AMessage::set##NAME(const char* name, TYPE value) {         \
        allocateItem(name, KIND).u.FIELD = value;                    \
    }                                                                \
    bool AMessage::find##NAME(const char* name, TYPE* value) const { \
        const Item* item = findItem(name, KIND);                     \
        if (item == nullptr) return false;                           \
        *value = item->u.FIELD;                                      \
        return true;                                                 \
    }

AMESSAGE_BASIC_TYPE(Int32, int32Value, int32_t, kTypeInt32)
AMESSAGE_BASIC_TYPE(Int64, int64Value, int64_t, kTypeInt64)
AMESSAGE_BASIC_TYPE(Size, sizeValue, size_t, kTypeSize)
AMESSAGE_BASIC_TYPE(Float, floatValue, float, kTypeFloat)
AMESSAGE_BASIC_TYPE(Double, doubleValue, double, kTypeDouble)
AMESSAGE_BASIC_TYPE(Pointer, ptrValue, void*, kTypePointer)
#undef AMESSAGE_BASIC_TYPE

void AMessage::setString(const char* name, const char* s, ssize_t len) {
    Item& item = allocateItem(name, kTypeString);
    // With a null string the entry still exists, typed as an empty string.
    if (s == nullptr) return;
    // A negative len takes the whole C string. Otherwise the first len bytes are kept, so "hello
    // world" with len 5 stores "hello".
    item.stringValue.assign(s, len < 0 ? strlen(s) : static_cast<size_t>(len));
}

void AMessage::setString(const char* name, const std::string& s) {
    allocateItem(name, kTypeString).stringValue = s;
}

bool AMessage::findString(const char* name, std::string* value) const {
    const Item* item = findItem(name, kTypeString);
    if (item == nullptr) return false;
    *value = item->stringValue;
    return true;
}

void AMessage::setObject(const char* name, const sp<RefBase>& obj) {
    allocateItem(name, kTypeObject).refValue = obj;
}

void AMessage::setBuffer(const char* name, const sp<ABuffer>& buffer) {
    allocateItem(name, kTypeBuffer).refValue = buffer;
}

void AMessage::setMessage(const char* name, const sp<AMessage>& obj) {
    allocateItem(name, kTypeMessage).refValue = obj;
}

bool AMessage::findObject(const char* name, sp<RefBase>* obj) const {
    const Item* item = findItem(name, kTypeObject);
    if (item == nullptr) return false;
    *obj = item->refValue;
    return true;
}

bool AMessage::findBuffer(const char* name, sp<ABuffer>* buffer) const {
    const Item* item = findItem(name, kTypeBuffer);
    if (item == nullptr) return false;
    *buffer = static_cast<ABuffer*>(item->refValue.get());
    return true;
}

bool AMessage::findMessage(const char* name, sp<AMessage>* obj) const {
    const Item* item = findItem(name, kTypeMessage);
    if (item == nullptr) return false;
    *obj = static_cast<AMessage*>(item->refValue.get());
    return true;
}

// Matches by name only, whatever the entry's type.
bool AMessage::contains(const char* name) const {
    for (const Item& item : mItems) {
        if (item.name == name) return true;
    }
    return false;
}

void AMessage::clear() {
    mItems.clear();
}

// The copy has the same target, but its item list is separate: clearing or setting entries on one
// message later leaves the other's entries as they were.
sp<AMessage> AMessage::dup() const {
    sp<AMessage> copy = sp<AMessage>::make(mWhat);
    copy->mTarget = mTarget;
    copy->mHandler = mHandler;
    copy->mLooper = mLooper;
    copy->mItems = mItems;
    return copy;
}

}  // namespace android
