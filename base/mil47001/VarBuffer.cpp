/*
 * Stores bytes by position. A write past the end grows the buffer in zeroed 256-byte blocks, and
 * the highest written index is tracked so that reads stop at Length() rather than at Capacity().
 */
#include "base/mil47001/VarBuffer.h"

#include "base/log/SystemLog.h"

#include <algorithm>
#include <new>

using SystemLog::syslog_printf;

namespace Mil47001 {

VarBuffer::VarBuffer() : data_(kBlockSize, 0) {}

VarBuffer VarBuffer::FromInput(const unsigned char* bytes, std::size_t length)
{
    VarBuffer buffer;
    if (length == 0) {
        return buffer;
    }
    buffer.data_.assign(bytes, bytes + length);
    // For a 2-byte input, highest_ is 1 and Length() gives 2. An empty input returns early above
    // and keeps hasData_ false, so its Length() is 0.
    buffer.highest_ = length - 1;
    buffer.hasData_ = true;
    return buffer;
}

int VarBuffer::PutByte(std::size_t pos, unsigned char byte) noexcept
{
    if (pos >= data_.size()) {
        try {
            // Grown by copying into a fresh zeroed block, so a failure keeps the old contents.
            std::vector<unsigned char> grown((pos + 1) / kBlockSize * kBlockSize + kBlockSize, 0);
            std::copy(data_.begin(), data_.end(), grown.begin());
            data_.swap(grown);
        } catch (const std::bad_alloc&) {
            syslog_printf("%s %s %d: memory allocation failed", "varbuffer.cpp", "$Revision: 1.8 $", 70);
            return VARBUFFER_OUT_OF_MEMORY;
        }
    }
    data_[pos] = byte;
    // A write below the highest index overwrites in place and never shrinks Length(). For example,
    // writing at 1000 and then at 3 keeps Length() at 1001.
    if (!hasData_ || pos > highest_) {
        highest_ = pos;
        hasData_ = true;
    }
    return 0;
}

int VarBuffer::GetByte(std::size_t pos, unsigned char& byte) const noexcept
{
    if (pos >= Length()) {
        byte = 0;
        return VARBUFFER_END_OF_DATA;
    }
    byte = data_[pos];
    return 0;
}

} // namespace Mil47001
