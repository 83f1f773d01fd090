/*
 * Runs the animation tracks of a skeleton. Each track maps to its current entry, which links to
 * the entries queued behind it. update() hands the scaled step to advance(), which lets notify()
 * deliver events and completes up to the new time and then moves on to a queued entry or ends the
 * track; apply() afterwards poses the skeleton from the track times. Listeners may change tracks
 * in the middle of all this, so removed entries are parked in a disposed list and freed only at
 * the start of an update that is not nested in a notice.
 */
#include "skeleton/AnimationState.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"

namespace pn {

namespace {

// Frame times add up in floating point; a key this close to the playhead counts as reached.
constexpr double kEps = 1e-5;
// More loop ends than this in one update (a tiny animation and a huge step) are not reported.
constexpr long kMaxLoopsPerUpdate = 1000;

// Entries keep only a raw pointer to their clip, so this shared one is a static that lives until
// the program ends.
const SkeletonClip& emptyAnimation() {
    static SkeletonClip a = [] {
        SkeletonClip e;
        e.name = "<empty>";
        return e;
    }();
    return a;
}

}  // namespace

// With a duration of 2 and a track time of 5, a looping entry shows 1 and a non-looping one holds
// 2. The early return for a zero duration keeps fmod from dividing by zero.
float TrackEntry::getAnimationTime() const {
    double d = _animation->duration;
    if (d <= 0) return 0;
    if (_loop) return static_cast<float>(std::fmod(_trackTime, d));
    return static_cast<float>(std::min(_trackTime, d));
}

AnimationState::AnimationState(Skeleton* skeleton, SkeletonData* data)
    : _skeleton(skeleton), _data(data) {}

// Entries are removed from their track and cut from their queue before they are parked, so no
// entry is reachable from both places and each is deleted once.
AnimationState::~AnimationState() {
    for (auto& kv : _tracks) {
        TrackEntry* e = kv.second;
        while (e) {
            TrackEntry* n = e->_next;
            delete e;
            e = n;
        }
    }
    for (TrackEntry* e : _disposed)
        delete e;
}

const SkeletonClip* AnimationState::findAnimation(const std::string& name) {
    const SkeletonClip* a = _data ? _data->findAnimation(name) : nullptr;
    if (!a) {
        std::string owner = _owner.empty() && _data ? _data->getPath() : _owner;
        log("skeleton %s: no animation '%s'; track left as it was", owner.c_str(), name.c_str());
        AssetAudit::reportMissing("animation", owner + ":" + name);
    }
    return a;
}

TrackEntry* AnimationState::newEntry(int track, const SkeletonClip* anim, bool loop) {
    return new TrackEntry(track, anim, loop);
}

// Asked after each notice, since a listener may have replaced or cleared the entry. The pointer
// can still be read then, because nothing is deleted while a notice is being delivered.
bool AnimationState::stillCurrent(int track, TrackEntry* e) const {
    auto it = _tracks.find(track);
    return it != _tracks.end() && it->second == e && !e->_disposed;
}

// Parks the entry for later deletion. The flag keeps a second call from listing it twice, which
// would delete it twice.
void AnimationState::dispose(TrackEntry* e) {
    if (!e || e->_disposed) return;
    e->_disposed = true;
    e->_current = false;
    _disposed.push_back(e);
}

// Drops what waits behind the entry but not the entry itself. No end is fired, as these never
// started.
void AnimationState::disposeQueue(TrackEntry* e) {
    TrackEntry* n = e->_next;
    e->_next = nullptr;
    while (n) {
        TrackEntry* nn = n->_next;
        n->_next = nullptr;
        dispose(n);
        n = nn;
    }
}

void AnimationState::fireStart(TrackEntry* e) {
    // Set even without a listener, because fireEnd() stays silent for entries that never started.
    e->_started = true;
    if (!_onStart) return;
    ++_depth;
    EntryListener l = _onStart;  // the listener may replace itself
    l(e);
    --_depth;
}

void AnimationState::fireEnd(TrackEntry* e) {
    if (!e->_started || e->_ended) return;
    e->_ended = true;
    if (!_onEnd) return;
    ++_depth;
    EntryListener l = _onEnd;
    l(e);
    --_depth;
}

void AnimationState::collectGarbage() {
    // Inside a notice, callers further up the stack still hold entry pointers, so deletion waits.
    if (_depth > 0) return;
    std::vector<TrackEntry*> old;
    old.swap(_disposed);
    for (TrackEntry* e : old)
        delete e;
}

// --- track changes -------------------------------------------------------------------------
TrackEntry* AnimationState::setAnimation(int track, const std::string& name, bool loop) {
    const SkeletonClip* anim = findAnimation(name);
    if (!anim) return nullptr;
    return replaceCurrent(track, anim, loop);
}

TrackEntry* AnimationState::setEmptyAnimation(int track) {
    return replaceCurrent(track, &emptyAnimation(), false);
}

TrackEntry* AnimationState::replaceCurrent(int track, const SkeletonClip* anim, bool loop) {
    TrackEntry* e = newEntry(track, anim, loop);
    TrackEntry* old = getCurrent(track);
    // The new entry is in place before end fires, so the listener already sees it as current.
    _tracks[track] = e;
    e->_current = true;
    if (old) {
        disposeQueue(old);
        dispose(old);
        fireEnd(old);
    }
    // The end listener may have set another animation on this track. The new entry is then already
    // disposed and must not start.
    if (stillCurrent(track, e)) fireStart(e);
    return e;
}

TrackEntry* AnimationState::addAnimation(int track, const std::string& name, bool loop,
                                         float delay) {
    const SkeletonClip* anim = findAnimation(name);
    if (!anim) return nullptr;
    TrackEntry* last = getCurrent(track);
    if (!last) return replaceCurrent(track, anim, loop);
    while (last->_next)
        last = last->_next;
    TrackEntry* e = newEntry(track, anim, loop);
    double d = last->_animation->duration;
    if (delay > 0) {
        e->_startAt = delay;
    } else if (last->_current && last->_loop && d > 0) {
        // At the end of the loop in progress.
        e->_startAt = std::max(d, std::ceil((last->_trackTime - kEps) / d) * d);
    } else {
        // The entry ahead is still waiting, or plays once, so the start is the end of its first
        // pass.
        e->_startAt = d;
    }
    last->_next = e;
    return e;
}

void AnimationState::clearTrack(int track) {
    TrackEntry* e = getCurrent(track);
    if (!e) return;
    _tracks.erase(track);
    disposeQueue(e);
    dispose(e);
    fireEnd(e);
}

void AnimationState::clearTracks() {
    // Detach everything first, so that listeners see empty tracks and what they set stays.
    std::vector<TrackEntry*> old;
    for (auto& kv : _tracks)
        old.push_back(kv.second);
    _tracks.clear();
    for (TrackEntry* e : old) {
        disposeQueue(e);
        dispose(e);
    }
    // Ends go out in ascending track order, as the map is sorted by track number.
    for (TrackEntry* e : old)
        fireEnd(e);
}

TrackEntry* AnimationState::getCurrent(int track) const {
    auto it = _tracks.find(track);
    return it == _tracks.end() ? nullptr : it->second;
}

// --- time ----------------------------------------------------------------------------------
bool AnimationState::notify(int track, TrackEntry* e, double to) {
    struct Notice {
        double t;
        int rank;   // at equal times: events of the ending loop, complete, events of the next
        int index;  // event index (keys at equal times keep their order)
        const EventKey* event;
    };
    auto before = [](const Notice& x, double t, int rank, int index) {
        if (x.t != t) return x.t < t;
        if (x.rank != rank) return x.rank < rank;
        return x.index < index;
    };
    std::vector<Notice> notices;
    const SkeletonClip& a = *e->_animation;
    double from = e->_notifiedUpTo;
    double d = a.duration;
    if (to + kEps <= from) return true;
    if (e->_loop && d > 0) {
        // Steps back by kEps so that a loop ending right at `from` is looked at again. With a
        // duration of 2, from 2 and to 5, loops 0 to 2 are scanned.
        long kFirst = from < kEps ? 0 : static_cast<long>(std::floor((from - kEps) / d));
        long kLast = static_cast<long>(std::floor((to + kEps) / d));
        if (kLast - kFirst > kMaxLoopsPerUpdate) {
            log("skeleton %s: %ld loops of '%s' in one update; only the last %ld reported",
                _data ? _data->getPath().c_str() : "?", kLast - kFirst, a.name.c_str(),
                kMaxLoopsPerUpdate);
            kFirst = kLast - kMaxLoopsPerUpdate;
        }
        for (long k = kFirst; k <= kLast; ++k) {
            double base = static_cast<double>(k) * d;
            for (size_t i = 0; i < a.events.size(); ++i) {
                const EventKey& ev = a.events[i];
                // An event at time 0 of a later loop shares its time with the end of the loop
                // before. Rank 2 puts it after that complete, which has rank 1.
                notices.push_back(
                    {base + ev.time, ev.time == 0 && k > 0 ? 2 : 0, static_cast<int>(i), &ev});
            }
            // The start of loop k is the end of loop k - 1, so loop 0 adds no complete.
            if (k >= 1) notices.push_back({base, 1, 0, nullptr});
        }
    } else if (e->_loop) {
        // A looping animation without length completes once per update that moves time.
        for (size_t i = 0; i < a.events.size(); ++i)
            notices.push_back({0, 0, static_cast<int>(i), &a.events[i]});
        // The events above sit at time 0, so once delivered they lie behind the stored position
        // and do not repeat.
        if (to > from && to > 0) notices.push_back({to, 1, 0, nullptr});
    } else {
        for (size_t i = 0; i < a.events.size(); ++i)
            notices.push_back({a.events[i].time, 0, static_cast<int>(i), &a.events[i]});
        notices.push_back({d, 1, 0, nullptr});
    }
    std::stable_sort(notices.begin(), notices.end(), [&](const Notice& x, const Notice& y) {
        return before(x, y.t, y.rank, y.index);
    });
    for (const Notice& n : notices) {
        if (n.t > to + kEps) break;
        // Compared with the entry each time: a listener may have delivered later notices
        // through a nested update.
        if (!before({e->_lastNoticeTime, e->_lastNoticeRank, e->_lastNoticeIndex, nullptr}, n.t,
                    n.rank, n.index))
            continue;
        // Stored before the listener runs, so a nested update continues after this notice instead
        // of sending it again.
        e->_lastNoticeTime = n.t;
        e->_lastNoticeRank = n.rank;
        e->_lastNoticeIndex = n.index;
        if (n.event) {
            if (!_onEvent) continue;
            const EventData& ed = _data->events[static_cast<size_t>(n.event->event)];
            SkeletonEvent ev(ed, *n.event);
            ++_depth;
            EventListener l = _onEvent;
            l(e, &ev);
            --_depth;
        } else if (_onComplete) {
            ++_depth;
            EntryListener l = _onComplete;
            l(e);
            --_depth;
        }
        if (!stillCurrent(track, e)) return false;
    }
    // A nested update may already have gone further than `to`, so the mark never moves back.
    e->_notifiedUpTo = std::max(e->_notifiedUpTo, to);
    return true;
}

void AnimationState::advance(int track, TrackEntry* e, double dt) {
    double remaining = dt;
    for (;;) {
        TrackEntry* next = e->_next;
        double target = e->_trackTime + remaining;
        bool takeover = next && target + kEps >= next->_startAt;
        // A start that has already passed must not turn time back, so the takeover then happens at
        // the present track time.
        double until = takeover ? std::max(e->_trackTime, next->_startAt) : target;
        if (!notify(track, e, until)) return;
        e->_trackTime = until;
        if (takeover) {
            double leftover = std::max(0.0, target - until);
            e->_next = nullptr;
            _tracks[track] = next;
            next->_current = true;
            dispose(e);
            fireEnd(e);
            if (!stillCurrent(track, next)) return;
            fireStart(next);
            if (!stillCurrent(track, next)) return;
            e = next;
            remaining = leftover;
            // Goes round even with nothing left over, so the new entry's events at time 0 are
            // delivered in this same update.
            continue;
        }
        if (!e->_loop && !next && e->_trackTime + kEps >= e->_animation->duration) {
            // Played to its end: the last frame stays, the track becomes empty.
            if (_skeleton)
                e->_animation->apply(*_skeleton, e->_animation->duration, e->_attachmentState);
            _tracks.erase(track);
            dispose(e);
            fireEnd(e);
        }
        return;
    }
}

void AnimationState::update(float dt) {
    if (_depth == 0) collectGarbage();
    double step = static_cast<double>(dt) * _timeScale;
    // A negative or non-finite step counts as 0, so track time never runs backwards or becomes
    // NaN.
    if (!std::isfinite(step) || step < 0) step = 0;
    // Listeners may add or erase tracks, which would upset a walk over the map itself. Track
    // numbers are copied and looked up again; a track added meanwhile waits for the next update.
    std::vector<int> keys;
    keys.reserve(_tracks.size());
    for (auto& kv : _tracks)
        keys.push_back(kv.first);
    for (int k : keys) {
        TrackEntry* e = getCurrent(k);
        if (e) advance(k, e, step);
    }
}

// Reads the track times without moving them, so update() has to come first for a new frame.
void AnimationState::apply() {
    if (!_skeleton) return;
    for (auto& kv : _tracks) {
        TrackEntry* e = kv.second;
        e->_animation->apply(*_skeleton, e->getAnimationTime(), e->_attachmentState);
    }
}

}  // namespace pn
