// Animation tracks of one skeleton: what plays on each track, the queue behind it, and the
// start / end / complete / event notices.
//
// Timing rules (all on the time given to update(), no real clock):
//  - complete fires each time an entry's track time passes a multiple of its animation's
//    duration (once for a non-looping entry, once per loop for a looping one);
//  - a non-looping entry with nothing queued ends when it reaches its duration: its last frame
//    is applied, the track becomes empty, then end fires;
//  - a queued entry takes over when the current one reaches the queued entry's start (its delay
//    after the current one started, or the end of the current loop when the delay is <= 0);
//    the time left over in that update is carried into the new entry. The notices of a takeover
//    come in this order: complete of the old entry (when its end was reached), end of the old
//    entry, start of the new one;
//  - setAnimation and clearTrack / clearTracks fire end of the entry they remove synchronously,
//    before they return (and setAnimation then fires start of the new entry). Queued entries
//    that never started are dropped silently; end is fired only for entries that started.
// Listeners may set, add or clear tracks and change the skeleton's pose from inside a notice.
// A TrackEntry pointer stays valid at least until the next update() after its entry left the
// track.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"

namespace pn {

class AnimationState;

// One keyed event as delivered to listeners.
class SkeletonEvent {
  public:
    SkeletonEvent(const EventData& data, const EventKey& key)
        : _data(data),
          _time(key.time),
          _int(key.intValue),
          _float(key.floatValue),
          _string(key.stringValue) {}
    const std::string& getName() const { return _data.name; }
    int getIntValue() const { return _int; }
    float getFloatValue() const { return _float; }
    const std::string& getStringValue() const { return _string; }
    float getTime() const { return _time; }
    const EventData& getData() const { return _data; }

  private:
    const EventData& _data;
    float _time;
    int _int;
    float _float;
    std::string _string;
};

class TrackEntry {
  public:
    int getTrackIndex() const { return _trackIndex; }
    const SkeletonClip* getAnimation() const { return _animation; }
    const std::string& getAnimationName() const { return _animation->name; }
    bool getLoop() const { return _loop; }
    void setLoop(bool loop) { _loop = loop; }
    // Seconds since the entry became current (not wrapped for loops).
    float getTrackTime() const { return static_cast<float>(_trackTime); }
    float getDuration() const { return _animation->duration; }
    // Seconds after the previous entry started at which this one takes over (queued entries).
    float getDelay() const { return static_cast<float>(_startAt); }
    // The animation time shown: wrapped for loops, held at the duration otherwise.
    float getAnimationTime() const;
    TrackEntry* getNext() const { return _next; }
    bool isCurrent() const { return _current; }

  private:
    friend class AnimationState;
    TrackEntry(int track, const SkeletonClip* animation, bool loop)
        : _trackIndex(track), _animation(animation), _loop(loop) {}

    int _trackIndex;
    const SkeletonClip* _animation;
    bool _loop;
    double _trackTime = 0;
    double _notifiedUpTo = -1;  // every notice up to this track time has been delivered
    // The last notice delivered, as (track time, rank, index) in delivery order.
    double _lastNoticeTime = -1;
    int _lastNoticeRank = 0, _lastNoticeIndex = 0;
    double _startAt = 0;  // queued: takes over when the previous entry's time reaches it
    TrackEntry* _next = nullptr;
    bool _current = false;
    bool _started = false;
    bool _ended = false;
    bool _disposed = false;
    std::vector<int> _attachmentState;
};

class AnimationState {
  public:
    using EntryListener = std::function<void(TrackEntry*)>;
    using EventListener = std::function<void(TrackEntry*, SkeletonEvent*)>;

    AnimationState(Skeleton* skeleton, SkeletonData* data);
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    // Null (logged, reported missing) when there is no such animation; the track is unchanged.
    TrackEntry* setAnimation(int track, const std::string& name, bool loop);
    // Queues behind the last entry of the track (or starts at once on an empty track).
    TrackEntry* addAnimation(int track, const std::string& name, bool loop, float delay);
    // Replaces the track's entry with one that shows nothing new and ends on the next update.
    TrackEntry* setEmptyAnimation(int track);
    void clearTracks();
    void clearTrack(int track);
    TrackEntry* getCurrent(int track) const;
    const std::map<int, TrackEntry*>& getTracks() const { return _tracks; }

    // Advances every track by `dt` seconds (times the time scale) and delivers the notices.
    void update(float dt);
    // Applies the tracks to the skeleton, lowest track first so that higher ones win.
    void apply();

    void setTimeScale(float s) { _timeScale = s; }
    float getTimeScale() const { return _timeScale; }

    void setStartListener(EntryListener l) { _onStart = std::move(l); }
    void setEndListener(EntryListener l) { _onEnd = std::move(l); }
    void setCompleteListener(EntryListener l) { _onComplete = std::move(l); }
    void setEventListener(EventListener l) { _onEvent = std::move(l); }

    // Shown in "missing animation" reports.
    void setOwnerName(const std::string& name) { _owner = name; }

  private:
    const SkeletonClip* findAnimation(const std::string& name);
    TrackEntry* newEntry(int track, const SkeletonClip* anim, bool loop);
    // Makes a new entry the track's current one at once, ending the old entry and its queue.
    TrackEntry* replaceCurrent(int track, const SkeletonClip* anim, bool loop);
    void dispose(TrackEntry* e);
    void disposeQueue(TrackEntry* e);
    void fireStart(TrackEntry* e);
    void fireEnd(TrackEntry* e);
    // Delivers events and completes with track times in (from, to]; false when a listener
    // removed the entry.
    bool notify(int track, TrackEntry* e, double to);
    void advance(int track, TrackEntry* e, double dt);
    void collectGarbage();
    bool stillCurrent(int track, TrackEntry* e) const;

    Skeleton* _skeleton;
    SkeletonData* _data;
    std::map<int, TrackEntry*> _tracks;
    std::vector<TrackEntry*> _disposed;
    int _depth = 0;  // nesting of notices being delivered
    float _timeScale = 1;
    std::string _owner;
    EntryListener _onStart, _onEnd, _onComplete;
    EventListener _onEvent;
};

}  // namespace pn
