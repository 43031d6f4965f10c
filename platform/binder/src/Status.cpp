/*
 * Implements the C status object and its text form. Every AStatus_from* call and AStatus_newOk end
 * in newStatus, which heap-allocates an AStatus holding an exception code, one error code and a
 * message. The error code is a service-specific value under EX_SERVICE_SPECIFIC and a transport
 * status under EX_TRANSACTION_FAILED, and the two getters return it only under the matching
 * exception. A null status reads as success in every query. describe builds the text used both by
 * the C description call, which returns a malloc'd copy the caller frees with
 * AStatus_deleteDescription, and by ScopedAStatus::getDescription.
 */
#include <android/binder_auto_utils.h>
#include <android/binder_status.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// The default exception is EX_NONE, so a status whose exception is never set is a success; message
// stays empty when no text is given.
struct AStatus {
    binder_exception_t exception = EX_NONE;
    // Service-specific code for EX_SERVICE_SPECIFIC, transport status for
    // EX_TRANSACTION_FAILED, unused otherwise.
    int32_t errorCode = 0;
    std::string message;
};

namespace {

// Codes not listed print as UNKNOWN_ followed by the number, so -77 gives UNKNOWN_-77.
std::string exceptionName(binder_exception_t exception) {
    switch (exception) {
        case EX_NONE:
            return "EX_NONE";
        case EX_SECURITY:
            return "EX_SECURITY";
        case EX_BAD_PARCELABLE:
            return "EX_BAD_PARCELABLE";
        case EX_ILLEGAL_ARGUMENT:
            return "EX_ILLEGAL_ARGUMENT";
        case EX_NULL_POINTER:
            return "EX_NULL_POINTER";
        case EX_ILLEGAL_STATE:
            return "EX_ILLEGAL_STATE";
        case EX_NETWORK_MAIN_THREAD:
            return "EX_NETWORK_MAIN_THREAD";
        case EX_UNSUPPORTED_OPERATION:
            return "EX_UNSUPPORTED_OPERATION";
        case EX_SERVICE_SPECIFIC:
            return "EX_SERVICE_SPECIFIC";
        case EX_PARCELABLE:
            return "EX_PARCELABLE";
        case EX_HAS_REPLY_HEADER:
            return "EX_HAS_REPLY_HEADER";
        case EX_TRANSACTION_FAILED:
            return "EX_TRANSACTION_FAILED";
        default:
            return "UNKNOWN_" + std::to_string(exception);
    }
}

// Names the transport status shown in EX_TRANSACTION_FAILED text; unlisted values give
// UNKNOWN_STATUS(n).
std::string statusName(binder_status_t status) {
    switch (status) {
        case STATUS_OK:
            return "OK";
        case STATUS_UNKNOWN_ERROR:
            return "UNKNOWN_ERROR";
        case STATUS_NO_MEMORY:
            return "NO_MEMORY";
        case STATUS_INVALID_OPERATION:
            return "INVALID_OPERATION";
        case STATUS_BAD_VALUE:
            return "BAD_VALUE";
        case STATUS_BAD_TYPE:
            return "BAD_TYPE";
        case STATUS_NAME_NOT_FOUND:
            return "NAME_NOT_FOUND";
        case STATUS_PERMISSION_DENIED:
            return "PERMISSION_DENIED";
        case STATUS_NO_INIT:
            return "NO_INIT";
        case STATUS_ALREADY_EXISTS:
            return "ALREADY_EXISTS";
        case STATUS_DEAD_OBJECT:
            return "DEAD_OBJECT";
        case STATUS_FAILED_TRANSACTION:
            return "FAILED_TRANSACTION";
        case STATUS_BAD_INDEX:
            return "BAD_INDEX";
        case STATUS_NOT_ENOUGH_DATA:
            return "NOT_ENOUGH_DATA";
        case STATUS_WOULD_BLOCK:
            return "WOULD_BLOCK";
        case STATUS_TIMED_OUT:
            return "TIMED_OUT";
        case STATUS_UNKNOWN_TRANSACTION:
            return "UNKNOWN_TRANSACTION";
        case STATUS_FDS_NOT_ALLOWED:
            return "FDS_NOT_ALLOWED";
        case STATUS_UNEXPECTED_NULL:
            return "UNEXPECTED_NULL";
        default:
            return "UNKNOWN_STATUS(" + std::to_string(status) + ")";
    }
}

// Returns null if allocation fails. A null message is skipped because assigning a null char
// pointer to std::string is undefined.
AStatus* newStatus(binder_exception_t exception, int32_t errorCode, const char* message) {
    AStatus* status = new (std::nothrow) AStatus;
    if (status == nullptr) return nullptr;
    status->exception = exception;
    status->errorCode = errorCode;
    if (message != nullptr) status->message = message;
    return status;
}

// Example: service-specific 42 with message engine gives Status(-8, EX_SERVICE_SPECIFIC): '42:
// engine'. Only the two exceptions that use errorCode add a prefix; others show just the quoted
// message, which may be empty.
std::string describe(const AStatus* status) {
    if (status == nullptr || status->exception == EX_NONE) return "No error";
    std::string text = "Status(" + std::to_string(status->exception) + ", " +
                       exceptionName(status->exception) + "): '";
    if (status->exception == EX_SERVICE_SPECIFIC) {
        text += std::to_string(status->errorCode) + ": ";
    } else if (status->exception == EX_TRANSACTION_FAILED) {
        text += statusName(status->errorCode) + ": ";
    }
    return text + status->message + "'";
}

}  // namespace

extern "C" {

// Success stores STATUS_OK as its code, which getStatus never reports anyway because the exception
// is EX_NONE.
AStatus* AStatus_newOk(void) {
    return newStatus(EX_NONE, STATUS_OK, nullptr);
}

AStatus* AStatus_fromExceptionCode(binder_exception_t exception) {
    return AStatus_fromExceptionCodeWithMessage(exception, nullptr);
}

AStatus* AStatus_fromExceptionCodeWithMessage(binder_exception_t exception, const char* message) {
    // A failed transaction without a transport code still reads as one that failed.
    const int32_t code = exception == EX_TRANSACTION_FAILED ? STATUS_FAILED_TRANSACTION : STATUS_OK;
    return newStatus(exception, code, message);
}

AStatus* AStatus_fromServiceSpecificError(int32_t serviceSpecific) {
    return newStatus(EX_SERVICE_SPECIFIC, serviceSpecific, nullptr);
}

AStatus* AStatus_fromServiceSpecificErrorWithMessage(int32_t serviceSpecific, const char* message) {
    return newStatus(EX_SERVICE_SPECIFIC, serviceSpecific, message);
}

// STATUS_OK becomes a plain success, not a failed transaction carrying OK; any other status
// becomes EX_TRANSACTION_FAILED with that status as errorCode.
AStatus* AStatus_fromStatus(binder_status_t status) {
    if (status == STATUS_OK) return AStatus_newOk();
    return newStatus(EX_TRANSACTION_FAILED, status, nullptr);
}

bool AStatus_isOk(const AStatus* status) {
    return status == nullptr || status->exception == EX_NONE;
}

binder_exception_t AStatus_getExceptionCode(const AStatus* status) {
    return status == nullptr ? EX_NONE : status->exception;
}

// Returns 0 under any other exception, so a transport status held in errorCode never shows up as a
// service error.
int32_t AStatus_getServiceSpecificError(const AStatus* status) {
    return status != nullptr && status->exception == EX_SERVICE_SPECIFIC ? status->errorCode : 0;
}

// The mirror of the check above: a service-specific value held in errorCode never reads as a
// transport status.
binder_status_t AStatus_getStatus(const AStatus* status) {
    return status != nullptr && status->exception == EX_TRANSACTION_FAILED ? status->errorCode
                                                                           : STATUS_OK;
}

// The pointer refers to the status's own string and stays valid only while the status lives and is
// not replaced.
const char* AStatus_getMessage(const AStatus* status) {
    return status == nullptr ? "" : status->message.c_str();
}

// Returns a strdup copy, so the text outlives the status; the caller releases it with
// AStatus_deleteDescription.
const char* AStatus_getDescription(const AStatus* status) {
    const std::string text = describe(status);
    return strdup(text.c_str());
}

// free matches the malloc that strdup uses.
void AStatus_deleteDescription(const char* description) {
    std::free(const_cast<char*>(description));
}

// Deleting null is a no-op.
void AStatus_delete(AStatus* status) {
    delete status;
}

}  // extern "C"

namespace ndk {

// Calls describe directly, skipping the C API's strdup and free round trip.
std::string ScopedAStatus::getDescription() const {
    return describe(mStatus);
}

}  // namespace ndk
