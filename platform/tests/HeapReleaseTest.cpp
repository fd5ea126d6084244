// Returning freed heap memory: resident pages of freed blocks go back, a small heap is left alone.
#include "platform/HeapRelease.h"

#include "platform/MallocPtr.h"
#include "platform/SanitizedBuild.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Platform::KeepFreedMemoryUntilReleased;
using Platform::KeepFreedMemoryUpTo;
using Platform::ReleaseFreedMemory;

namespace {

// AddressSanitizer replaces the C allocator (freed blocks sit in its quarantine), so what these
// tests measure exists only in a build without it.
constexpr bool kOwnAllocator = !Platform::kSanitizedBuild;

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// 64 MB in small blocks (heap, not mapped singly), touched, then freed below one block that
// keeps the heap's top in place, so the allocator cannot shrink the heap by itself.
class FreedHeap
{
public:
    FreedHeap()
    {
        std::vector<char*> blocks;
        for (int i = 0; i < 64 * 1024; ++i) {
            blocks.push_back(static_cast<char*>(std::malloc(1000)));
            std::memset(blocks.back(), 1, 1000);
        }
        top_ = static_cast<char*>(std::malloc(1000));
        top_[0] = 1;
        held_ = ResidentKb();
        for (char* block : blocks) {
            std::free(block);
        }
    }
    FreedHeap(const FreedHeap&) = delete;
    FreedHeap& operator=(const FreedHeap&) = delete;
    ~FreedHeap() { std::free(top_); }

    bool Released() const { return ResidentKb() < held_ - 32 * 1024; }

private:
    char* volatile top_ = nullptr; // volatile: the compiler keeps the block
    long held_ = 0;
};

TEST(HeapRelease, FreedBlocksLeaveTheResidentSet)
{
    if (!kOwnAllocator) {
        GTEST_SKIP() << "the C allocator is replaced by AddressSanitizer's";
    }
    const FreedHeap heap;
    EXPECT_FALSE(ReleaseFreedMemory(std::size_t{1} << 40));
    EXPECT_FALSE(heap.Released());
    EXPECT_TRUE(ReleaseFreedMemory(std::size_t{16} << 20));
    EXPECT_TRUE(heap.Released());
}

// A large block freed between two calls stays for the next call instead of being unmapped, and
// still goes back once the process is at rest: one below the allocator's largest threshold for
// blocks from its heaps (32 MiB), and one past it, as large as the answer listing every error of a
// large message.
TEST(HeapRelease, ALargeFreedBlockStaysUntilReleased)
{
    if (!kOwnAllocator) {
        GTEST_SKIP() << "the C allocator is replaced by AddressSanitizer's";
    }
    KeepFreedMemoryUntilReleased();
    for (const std::size_t megabytes : {24, 48}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MiB");
        const std::size_t block = megabytes << 20;
        const long kept = static_cast<long>(megabytes) * 1024 * 2 / 3;
        const long before = ResidentKb();
        {
            // Written a page at a time through a volatile view: a block freed unread may be left
            // out by the compiler.
            const Platform::MallocPtr<char> data(static_cast<char*>(std::malloc(block)));
            volatile char* view = data.get();
            for (std::size_t at = 0; at < block; at += 4096) {
                view[at] = 1;
            }
        }
        EXPECT_GT(ResidentKb(), before + kept);
        EXPECT_TRUE(ReleaseFreedMemory(std::size_t{16} << 20));
        EXPECT_LT(ResidentKb(), before + 8L * 1024);
    }
}

// Below the bound a freed block stays for the next request; a larger one goes back at once, and so
// does the next above the bound: the bound does not rise after a large block, as the allocator's own
// threshold does.
TEST(HeapRelease, ABoundedHeapKeepsOnlyBlocksBelowTheBound)
{
    if (!kOwnAllocator) {
        GTEST_SKIP() << "the C allocator is replaced by AddressSanitizer's";
    }
    KeepFreedMemoryUpTo(std::size_t{16} << 20);
    const long before = ResidentKb();
    const auto touchAndFree = [](std::size_t bytes) {
        // Written a page at a time through a volatile view: a memset of a block that is freed
        // unread may be left out by the compiler.
        const Platform::MallocPtr<char> block(static_cast<char*>(std::malloc(bytes)));
        volatile char* view = block.get();
        for (std::size_t at = 0; at < bytes; at += 4096) {
            view[at] = 1;
        }
    };
    constexpr long kMb = 1024;
    touchAndFree(std::size_t{8} << 20);
    EXPECT_GT(ResidentKb(), before + 6 * kMb);
    touchAndFree(std::size_t{24} << 20);
    EXPECT_LT(ResidentKb(), before + 12 * kMb);
    // The allocator's own threshold would have risen to the 24 MiB just freed.
    touchAndFree(std::size_t{20} << 20);
    EXPECT_LT(ResidentKb(), before + 12 * kMb);
    EXPECT_TRUE(ReleaseFreedMemory(std::size_t{4} << 20));
    EXPECT_LT(ResidentKb(), before + 2 * kMb);
}

} // namespace
