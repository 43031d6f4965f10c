/*
 * Gives AParcelableHolder equality and text: matching content pointers, both empty included, mean
 * equal; otherwise both need content of one descriptor that the first content's equals() accepts.
 */
#include <android/binder_parcelable_utils.h>

namespace ndk {

bool AParcelableHolder::operator==(const AParcelableHolder& rhs) const {
    if (mContent == rhs.mContent) return true;
    if (mContent == nullptr || rhs.mContent == nullptr) return false;
    return mContent->descriptor == rhs.mContent->descriptor &&
           mContent->equals(mContent->value.get(), rhs.mContent->value.get());
}

std::string AParcelableHolder::toString() const {
    if (mContent == nullptr) return "ParcelableHolder{}";
    return "ParcelableHolder{" + mContent->descriptor + ": " +
           mContent->toText(mContent->value.get()) + "}";
}

}  // namespace ndk
