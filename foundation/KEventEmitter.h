// The process-wide broadcaster of numbered notifications, with an emitter face and a listener face.
#pragma once

#include "foundation/KArray.h"
#include "foundation/KCallbackList.h"

namespace detail {

/// The emitter face: what `KEventEmitter::Get` hands out.
class EventEmitterFace {
public:
    /// 0 and 2 give the emitter face, 3 the listener face, any other number null.
    virtual void* QueryInterface(int number) = 0;
    /// Destroys the emitter.
    virtual void Release() = 0;

protected:
    virtual ~EventEmitterFace() = default;
};

/// The listener face: where listeners are added and removed; the sender of every notification.
class EventListenerFace {
public:
    virtual void* QueryInterface(int number) = 0;
    virtual void Release() = 0;
    virtual int AddListenerEntry(unsigned int eventClass, void* target, KCallbackFunction function,
                                 void* unused) = 0;
    virtual int RemoveListenerEntry(unsigned int eventClass, void* target,
                                    KCallbackFunction function) = 0;

protected:
    ~EventListenerFace() = default;
};

}  // namespace detail

/// One emitter per process, made on first use by `Get`. Listeners are callbacks of a
/// `KCallbackList`: each notification reaches them oldest first, as a `KEventEmitter::Event`
/// with the listener face as the sender argument, until one sets the handled flag.
/// Not thread-safe: one thread uses it.
class KEventEmitter final : public detail::EventEmitterFace, public detail::EventListenerFace {
public:
    /// The event class of the emitter's notifications; listener entries of any other class
    /// are refused.
    static constexpr unsigned int kEventClass = 0x34538402;

    /// Interface numbers of `QueryInterface`.
    static constexpr int kInterfaceBase = 0;
    static constexpr int kInterfaceEmitter = 2;
    static constexpr int kInterfaceListener = 3;

    /// The record every listener receives.
    struct Event : KCallbackEvent {
        Event(int code, void* sender);

        /// The notification's number.
        int m_code;
        /// Who sent it (the argument of `Emit`).
        void* m_sender;
        /// Empty as sent; a listener may write an answer into it.
        char m_text[256] = {};
        int m_value1 = 1;
        int m_value2 = 0;
        /// Empty as sent (pointer items, 16 per block).
        KArray<void*> m_pointers;
    };

    /// The process-wide emitter, made on the first call (and again after a `Release`). Null
    /// when it cannot be made; after such a failure it is not tried again.
    static KEventEmitter* Get();

    /// 0 and 2 give the emitter face (this emitter), 3 the listener face, any other number null.
    void* QueryInterface(int number) override;
    /// Destroys the emitter; `Get` makes a new one. A notification being sent ends after the
    /// listener now running.
    void Release() override;

    /// Adds (target, function) to the listeners and returns 0; 1, with nothing added, when the
    /// event class is not `kEventClass`; -1 when memory runs out. The last value is not used.
    int AddListenerEntry(unsigned int eventClass, void* target, KCallbackFunction function,
                         void* unused) override;
    /// Removes (target, function) from the listeners and returns 0; 1, with nothing removed,
    /// when the event class is not `kEventClass` or the pair is not there.
    int RemoveListenerEntry(unsigned int eventClass, void* target,
                            KCallbackFunction function) override;

    /// Adds (target, function) as a listener of the process-wide emitter, making the emitter
    /// when it does not exist; nothing when it cannot be made.
    static void AddListener(void* target, KCallbackFunction function);
    /// Removes (target, function) from the process-wide emitter's listeners; nothing when there
    /// is no emitter or no such listener.
    static void RemoveListener(void* target, KCallbackFunction function);

    /// Sends notification `code` from `sender` to the listeners of the process-wide emitter.
    /// Nothing when no emitter exists (none is made here).
    static void Emit(void* sender, int code);

private:
    KEventEmitter() = default;
    ~KEventEmitter() override = default;

    KCallbackList m_listeners;
};
