// The results gathered by one MIL-STD-2045-47001 encode or decode: every code reported, the first
// one (the operation's result) and whether "input too short" was already reported.
#pragma once

#include <vector>

namespace Mil47001 {

struct Mil47001ResultRecord
{
    int code = 0;
    const char* text = nullptr;
    int detail1 = 0;
    int detail2 = 0;
};

class Mil47001ResultList
{
public:
    // Records a code; 0 records nothing. The first code recorded becomes the result. When the
    // record itself cannot be stored, the result becomes 10000 unless one is already set.
    void Add(int code) noexcept;
    // A failed allocation inside an operation: the result becomes 10000 unless one is set.
    void AddOutOfMemory() noexcept;
    // Records 10001 once per operation, however many reads fail.
    void AddInputTooShort() noexcept;

    int FirstCode() const noexcept { return firstCode_; }
    bool Failed() const noexcept { return firstCode_ != 0; }
    const std::vector<Mil47001ResultRecord>& Records() const noexcept { return records_; }

private:
    bool inputTooShort_ = false;
    std::vector<Mil47001ResultRecord> records_;
    int firstCode_ = 0;
};

} // namespace Mil47001
