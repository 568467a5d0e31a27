// Tests of KEventEmitter: interface numbers, listener entries, the notification record, release and re-creation.
#include "foundation/KEventEmitter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the process-wide emitter by registering plain functions as listeners and sending codes
// through Emit. The listeners copy what reaches them into s_received, which SetUp empties, and the
// tests read the order and content of the calls from there. Calls run from the oldest entry to the
// newest until one marks the event as handled or releases the emitter. Because the emitter
// outlives a single test, TearDown releases it, so that no listener carries over into the next.
struct Received {
    void* target;
    void* sender;
    int code;
    void* recordSender;
};

std::vector<Received> s_received;

// The class number is checked before the downcast, since only an event of that class may be read
// as the emitter's record. The two senders are kept apart: one is the argument of the call, the
// other is stored in the record.
void Listen(void* target, void* sender, KCallbackEvent* event) {
    ASSERT_NE(nullptr, event);
    ASSERT_EQ(KEventEmitter::kEventClass, event->m_eventClass);
    const auto& record = static_cast<const KEventEmitter::Event&>(*event);
    s_received.push_back({target, sender, record.m_code, record.m_sender});
}

void Handle(void* target, void* sender, KCallbackEvent* event) {
    Listen(target, sender, event);
    event->m_handled = true;
}

void ReleaseEmitter(void* target, void* sender, KCallbackEvent* event) {
    Listen(target, sender, event);
    // The emitter goes away in the middle of its own dispatch, so the call is recorded first.
    KEventEmitter::Get()->Release();
}

// The emitter is process-wide: every test starts and ends without one.
class KEventEmitterTest : public testing::Test {
protected:
    void SetUp() override { s_received.clear(); }
    // Get makes an emitter if the test left none, so there is one to release either way.
    void TearDown() override { KEventEmitter::Get()->Release(); }

    // Only the addresses of these members matter: they tell one listener's target from another's.
    int m_a = 0;
    int m_b = 0;
    int m_c = 0;
};

TEST_F(KEventEmitterTest, InterfaceNumbers) {
    KEventEmitter* emitter = KEventEmitter::Get();
    ASSERT_NE(nullptr, emitter);
    EXPECT_EQ(emitter, KEventEmitter::Get());

    void* emitterFace = emitter->QueryInterface(KEventEmitter::kInterfaceBase);
    // The faces are base classes of one object and may lie at different addresses, so the expected
    // pointer is cast to the exact face before it is compared as void*. The base number answers
    // with the emitter face.
    EXPECT_EQ(static_cast<detail::EventEmitterFace*>(emitter), emitterFace);
    EXPECT_EQ(emitterFace, emitter->QueryInterface(KEventEmitter::kInterfaceEmitter));
    void* listenerFace = emitter->QueryInterface(KEventEmitter::kInterfaceListener);
    EXPECT_EQ(static_cast<detail::EventListenerFace*>(emitter), listenerFace);
    for (int number : {1, 4, -1, 12}) {
        EXPECT_EQ(nullptr, emitter->QueryInterface(number)) << number;
    }
    // Either face leads back to the other.
    auto* listeners = static_cast<detail::EventListenerFace*>(listenerFace);
    EXPECT_EQ(emitterFace, listeners->QueryInterface(KEventEmitter::kInterfaceEmitter));
}

TEST_F(KEventEmitterTest, ListenersGetTheRecordOldestFirstUntilHandled) {
    KEventEmitter::AddListener(&m_a, &Listen);
    KEventEmitter::AddListener(&m_b, &Handle);
    KEventEmitter::AddListener(&m_c, &Listen);

    // A lambda converts to a plain function pointer only if it captures nothing; a static local
    // can be used without a capture.
    static int s_seenCode = 0;
    KEventEmitter::AddListener(nullptr, [](void*, void*, KCallbackEvent* event) {
        const auto& record = static_cast<const KEventEmitter::Event&>(*event);
        EXPECT_FALSE(record.m_handled);
        EXPECT_EQ('\0', record.m_text[0]);
        EXPECT_EQ(1, record.m_value1);
        EXPECT_EQ(0, record.m_value2);
        EXPECT_EQ(0, record.m_pointers.GetCount());
        s_seenCode = record.m_code;
    });
    // Handle has to go before the first Emit, or it would stop the event ahead of the two
    // listeners added after it. The answer 0 means that the entry was found and removed.
    ASSERT_EQ(0, KEventEmitter::Get()->RemoveListenerEntry(KEventEmitter::kEventClass, &m_b,
                                                           &Handle));

    int sender = 0;
    KEventEmitter::Emit(&sender, 16);
    void* listenerFace = KEventEmitter::Get()->QueryInterface(KEventEmitter::kInterfaceListener);
    // The lambda was called as well but writes only s_seenCode, so three calls leave two records.
    ASSERT_EQ(2u, s_received.size());
    EXPECT_EQ(&m_a, s_received[0].target);
    EXPECT_EQ(&m_c, s_received[1].target);
    for (const Received& r : s_received) {
        EXPECT_EQ(listenerFace, r.sender);  // the listener face sends, not the caller
        EXPECT_EQ(16, r.code);
        EXPECT_EQ(&sender, r.recordSender);
    }
    EXPECT_EQ(16, s_seenCode);

    // With B back (now the newest), B handles and the last listener is not reached.
    KEventEmitter::AddListener(&m_b, &Handle);
    // The order is now A, C, the lambda, B with Handle, and C a second time. B ends the round, so
    // the second C is missing from the three records.
    KEventEmitter::AddListener(&m_c, &Listen);
    s_received.clear();
    KEventEmitter::Emit(nullptr, 15);
    ASSERT_EQ(3u, s_received.size());
    EXPECT_EQ(&m_a, s_received[0].target);
    EXPECT_EQ(&m_c, s_received[1].target);
    EXPECT_EQ(&m_b, s_received[2].target);

    KEventEmitter::RemoveListener(&m_a, &Listen);
    s_received.clear();
    KEventEmitter::Emit(nullptr, 15);
    // Without A the first C, the lambda and B remain, and two of them record.
    ASSERT_EQ(2u, s_received.size());
    EXPECT_EQ(&m_c, s_received[0].target);
}

TEST_F(KEventEmitterTest, ListenerEntriesOfAnotherClassAreRefused) {
    KEventEmitter* emitter = KEventEmitter::Get();
    ASSERT_NE(nullptr, emitter);
    // The answer 1 means refused, and the Emit that follows confirms that nothing was registered.
    EXPECT_EQ(1, emitter->AddListenerEntry(0x52362, &m_a, &Listen, nullptr));
    EXPECT_EQ(1, emitter->AddListenerEntry(0, &m_a, &Listen, nullptr));
    KEventEmitter::Emit(nullptr, 1);
    EXPECT_TRUE(s_received.empty());

    EXPECT_EQ(0, emitter->AddListenerEntry(KEventEmitter::kEventClass, &m_a, &Listen, &m_b));
    EXPECT_EQ(1, emitter->RemoveListenerEntry(0x52362, &m_a, &Listen));
    // Class, target and function must all match. Here the target is wrong, so the entry stays and
    // the next Emit still reaches it; the fourth argument given on adding plays no part in
    // removal.
    EXPECT_EQ(1, emitter->RemoveListenerEntry(KEventEmitter::kEventClass, &m_b, &Listen));
    KEventEmitter::Emit(nullptr, 1);
    EXPECT_EQ(1u, s_received.size());
    EXPECT_EQ(0, emitter->RemoveListenerEntry(KEventEmitter::kEventClass, &m_a, &Listen));
    EXPECT_EQ(1, emitter->RemoveListenerEntry(KEventEmitter::kEventClass, &m_a, &Listen));
}

// After a release, nothing reaches the released emitter (AddressSanitizer would see it), and
// Get makes a fresh one without the old listeners.
TEST_F(KEventEmitterTest, GetReleaseGet) {
    KEventEmitter* first = KEventEmitter::Get();
    ASSERT_NE(nullptr, first);
    KEventEmitter::AddListener(&m_a, &Listen);
    first->Release();

    // With no emitter alive, sending and removing must simply do nothing.
    KEventEmitter::Emit(nullptr, 16);
    KEventEmitter::RemoveListener(&m_a, &Listen);
    EXPECT_TRUE(s_received.empty());

    KEventEmitter* second = KEventEmitter::Get();
    // The new pointer is not compared with the old one, since the allocator may hand out the same
    // address again.
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second, KEventEmitter::Get());
    KEventEmitter::Emit(nullptr, 16);
    EXPECT_TRUE(s_received.empty());

    KEventEmitter::AddListener(&m_b, &Listen);
    KEventEmitter::Emit(nullptr, 16);
    ASSERT_EQ(1u, s_received.size());
    EXPECT_EQ(&m_b, s_received[0].target);
}

TEST_F(KEventEmitterTest, AddListenerMakesTheEmitter) {
    // Clears away any existing emitter, so the listener below can only be reached if AddListener
    // makes one itself.
    KEventEmitter::Get()->Release();
    KEventEmitter::AddListener(&m_a, &Listen);
    KEventEmitter::Emit(nullptr, 3);
    EXPECT_EQ(1u, s_received.size());
}

// A listener releases the emitter while it sends: the notification ends after that listener.
TEST_F(KEventEmitterTest, ReleasedByAListenerWhileSending) {
    KEventEmitter::AddListener(&m_a, &Listen);
    KEventEmitter::AddListener(&m_b, &ReleaseEmitter);
    KEventEmitter::AddListener(&m_c, &Listen);
    KEventEmitter::Emit(nullptr, 16);
    // A and B were called; C was registered but not reached, because B released the emitter.
    ASSERT_EQ(2u, s_received.size());
    EXPECT_EQ(&m_b, s_received[1].target);

    s_received.clear();
    // The listeners went with the released emitter, so even A, which never asked to be removed,
    // hears nothing.
    KEventEmitter::Emit(nullptr, 16);
    EXPECT_TRUE(s_received.empty());
}

}  // namespace
