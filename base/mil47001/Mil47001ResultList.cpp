/*
 * Collects every nonzero code an operation reports and keeps the first one as its result. A record
 * that cannot be stored still sets the result, through AddOutOfMemory.
 */
#include "base/mil47001/Mil47001ResultList.h"

#include "base/mil47001/Mil47001Codes.h"

#include <new>

namespace Mil47001 {

void Mil47001ResultList::Add(int code) noexcept
{
    if (code == 0) {
        return;
    }
    try {
        records_.push_back(Mil47001ResultRecord{code, nullptr, 0, 0});
    } catch (const std::bad_alloc&) {
        AddOutOfMemory();
        return;
    }
    // The result is set only after the record is stored. If the push throws, AddOutOfMemory has
    // already set the result to 10000.
    if (firstCode_ == 0) {
        firstCode_ = code;
    }
}

void Mil47001ResultList::AddOutOfMemory() noexcept
{
    if (firstCode_ == 0) {
        firstCode_ = MIL47001_P_OUT_OF_MEMORY;
    }
}

void Mil47001ResultList::AddInputTooShort() noexcept
{
    if (!inputTooShort_) {
        inputTooShort_ = true;
        Add(MIL47001_P_INPUT_TOO_SHORT);
    }
}

} // namespace Mil47001
