// Reference counting as the scenes expect it: a new object holds one reference, `autorelease`
// hands that reference to the per-frame pool, and the destructor runs when the count reaches 0.
#pragma once

#include <atomic>
#include <cstdio>
#include <new>
#include <vector>

namespace pn {

class Ref {
  public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain() { ++_referenceCount; }
    void release();
    Ref* autorelease();
    unsigned int getReferenceCount() const { return _referenceCount; }

    // Debug accounting: every live Ref-derived object, so tests can prove a teardown is complete.
    static long liveObjectCount();

  protected:
    Ref();

  private:
    unsigned int _referenceCount = 1;
};

// The pool of pending releases, drained once per frame by the director (and by tests).
class AutoreleasePool {
  public:
    static void add(Ref* object);
    // Releases every object added so far, including those added while draining.
    static void drain();
    static size_t pendingCount();
};

template <class T>
inline void safeRelease(T*& p) {
    if (p) {
        p->release();
        p = nullptr;
    }
}
template <class T>
inline void safeRetain(T* p) {
    if (p) p->retain();
}

// Boxed integer (a reference-counted int).
class Integer : public Ref {
  public:
    static Integer* create(int v) {
        auto* p = new Integer(v);
        p->autorelease();
        return p;
    }
    int getValue() const { return _value; }
    void setValue(int v) { _value = v; }

  private:
    explicit Integer(int v) : _value(v) {}
    int _value;
};

}  // namespace pn

// Two-phase construction: allocate, init, autorelease; null when init fails.
#define PN_CREATE_FUNC(T)              \
    static T* create() {               \
        T* p = new (std::nothrow) T(); \
        if (p && p->init()) {          \
            p->autorelease();          \
            return p;                  \
        }                              \
        delete p;                      \
        return nullptr;                \
    }
