/*
 * Out-of-line members of ByteCursor: the bounded copy, the sub-cursor, seek, and the recording and
 * wording of its sticky failure. Each failure path sets failed_ and records the field and offset
 * along with either a reason or the short-read sizes, and errorText() turns that record into text.
 */
#include "foundation/byte_cursor.h"

#include <cstring>

namespace foundation {

bool ByteCursor::copy(void* dst, std::size_t n, const char* field) {
    auto src = bytes(n, field);
    // Checking ok() as well covers n of 0 on a failed cursor, where bytes() returns an empty span
    // whose size matches n.
    if (src.size() != n || !ok()) {
        if (n != 0) std::memset(dst, 0, n);
        return false;
    }
    if (n != 0) std::memcpy(dst, src.data(), n);
    return true;
}

ByteCursor ByteCursor::sub(std::size_t n, const char* field) {
    ByteCursor child;
    // On a short read the child copies the parent's failure record, so errors read from either
    // cursor name the same field and offset.
    if (!need(n, field)) {
        child.failed_ = true;
        child.failField_ = failField_;
        child.failReason_ = failReason_;
        child.failOffset_ = failOffset_;
        child.failNeed_ = failNeed_;
        child.failLeft_ = failLeft_;
        child.base_ = offset();
        return child;
    }
    child.data_ = data_.subspan(pos_, n);
    child.base_ = offset();
    pos_ += n;
    return child;
}

bool ByteCursor::seek(std::size_t position, const char* field) {
    if (failed_) return false;
    // A position equal to the size is allowed and leaves nothing to read.
    if (position > data_.size()) {
        failed_ = true;
        failField_ = field;
        failReason_ = "position past the end";
        failOffset_ = base_ + position;  // may wrap for absurd positions; only shown in texts
        return false;
    }
    pos_ = position;
    return true;
}

void ByteCursor::fail(const char* field, const char* reason) {
    // Only the first failure is kept, so errorText() names the read that went wrong first.
    if (failed_) return;
    failed_ = true;
    failField_ = field;
    failReason_ = reason;
    failOffset_ = offset();
}

void ByteCursor::failNeed(std::size_t n, const char* field) {
    failed_ = true;
    failField_ = field;
    failReason_ = nullptr;
    failOffset_ = offset();
    failNeed_ = n;
    // This is reached only from need(), where pos_ never exceeds the size. Needing 12 bytes at
    // position 4 of an 8-byte cursor with base 0 gives "needs 12 bytes at offset 4, 4 left".
    failLeft_ = data_.size() - pos_;
}

std::string ByteCursor::errorText() const {
    if (!failed_) return {};
    std::string text = failField_ ? failField_ : "read";
    text += ": ";
    if (failReason_) {
        text += failReason_;
        text += " at offset ";
        text += std::to_string(failOffset_);
    } else {
        text += "needs " + std::to_string(failNeed_) + " bytes at offset " + std::to_string(failOffset_) + ", " +
                std::to_string(failLeft_) + " left";
    }
    return text;
}

}  // namespace foundation
