// Tests of KCriticalSection: mutual exclusion between threads, TryEnter, scoped holding.
#include "platform/KCriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using platform::KCriticalSection;

bool TryFromOtherThread(KCriticalSection& section);

// First, while the process has one thread: a section held then is held for the first thread
// started after, and free for it once left.
TEST(KCriticalSection, HeldWithOneThreadIsHeldForTheNext) {
    KCriticalSection section;
    section.Enter();
    std::atomic<int> tries{0};
    std::atomic<bool> entered{false};
    std::thread other([&] {
        for (; !section.TryEnter(); ++tries) {
            std::this_thread::yield();
        }
        entered = true;
        section.Leave();
    });
    while (tries.load() < 3 && !entered.load()) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(entered.load());
    section.Leave();
    other.join();
    EXPECT_TRUE(entered.load());
    section.Enter();  // no longer alone: the exchange's road
    EXPECT_FALSE(TryFromOtherThread(section));
    section.Leave();
}

// A read-modify-write split by a yield loses updates unless the section keeps threads apart.
TEST(KCriticalSection, KeepsThreadsApart) {
    KCriticalSection section;
    long counter = 0;
    const int threads = 4;
    const int rounds = 2000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                KCriticalSection::Scope hold(section);
                const long seen = counter;
                std::this_thread::yield();
                counter = seen + 1;
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(threads * rounds, counter);
}

bool TryFromOtherThread(KCriticalSection& section) {
    bool entered = false;
    std::thread other([&] {
        entered = section.TryEnter();
        if (entered) {
            section.Leave();
        }
    });
    other.join();
    return entered;
}

TEST(KCriticalSection, TryEnterFailsOnlyWhileAnotherThreadHoldsIt) {
    KCriticalSection section;
    EXPECT_TRUE(TryFromOtherThread(section));
    section.Enter();
    EXPECT_FALSE(TryFromOtherThread(section));
    section.Leave();
    EXPECT_TRUE(TryFromOtherThread(section));

    ASSERT_TRUE(section.TryEnter());
    EXPECT_FALSE(TryFromOtherThread(section));
    section.Leave();
}

TEST(KCriticalSection, ScopeReleasesAtItsEnd) {
    KCriticalSection section;
    {
        KCriticalSection::Scope hold(section);
        EXPECT_FALSE(TryFromOtherThread(section));
    }
    EXPECT_TRUE(TryFromOtherThread(section));
}

}  // namespace
