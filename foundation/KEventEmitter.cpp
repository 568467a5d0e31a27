// The process-wide broadcaster of numbered notifications, with an emitter face and a listener face.
#include "foundation/KEventEmitter.h"

#include <new>

namespace {

constexpr int kPointersPerBlock = 16;

KEventEmitter* s_emitter = nullptr;
bool s_creationFailed = false;

}  // namespace

KEventEmitter::Event::Event(int code, void* sender)
    : KCallbackEvent(kEventClass),
      m_code(code),
      m_sender(sender),
      m_pointers(kPointersPerBlock) {}

KEventEmitter* KEventEmitter::Get() {
    if (!s_emitter && !s_creationFailed) {
        s_emitter = new (std::nothrow) KEventEmitter();
        s_creationFailed = s_emitter == nullptr;
    }
    return s_emitter;
}

void* KEventEmitter::QueryInterface(int number) {
    switch (number) {
    case kInterfaceBase:
    case kInterfaceEmitter:
        return static_cast<detail::EventEmitterFace*>(this);
    case kInterfaceListener:
        return static_cast<detail::EventListenerFace*>(this);
    default:
        return nullptr;
    }
}

void KEventEmitter::Release() {
    // Forget the emitter before it goes, so that Get never hands out a deleted one.
    if (s_emitter == this) {
        s_emitter = nullptr;
    }
    delete this;
}

int KEventEmitter::AddListenerEntry(unsigned int eventClass, void* target,
                                    KCallbackFunction function, void* /*unused*/) {
    if (eventClass != kEventClass) {
        return 1;
    }
    return m_listeners.Add(target, function);
}

int KEventEmitter::RemoveListenerEntry(unsigned int eventClass, void* target,
                                       KCallbackFunction function) {
    if (eventClass != kEventClass) {
        return 1;
    }
    return m_listeners.Remove(target, function);
}

void KEventEmitter::AddListener(void* target, KCallbackFunction function) {
    KEventEmitter* emitter = Get();
    if (!emitter) {
        return;
    }
    auto* listeners =
        static_cast<detail::EventListenerFace*>(emitter->QueryInterface(kInterfaceListener));
    listeners->AddListenerEntry(kEventClass, target, function, nullptr);
}

void KEventEmitter::RemoveListener(void* target, KCallbackFunction function) {
    // Without an emitter there is no listener to remove; making one here would only bring
    // back an emitter that was released.
    if (!s_emitter) {
        return;
    }
    auto* listeners =
        static_cast<detail::EventListenerFace*>(s_emitter->QueryInterface(kInterfaceListener));
    listeners->RemoveListenerEntry(kEventClass, target, function);
}

void KEventEmitter::Emit(void* sender, int code) {
    if (!s_emitter) {
        return;
    }
    Event event(code, sender);
    // A listener may release the emitter: the dispatch then ends on its own, and nothing of
    // the emitter is touched afterwards.
    s_emitter->m_listeners.Dispatch(s_emitter->QueryInterface(kInterfaceListener), &event);
}
