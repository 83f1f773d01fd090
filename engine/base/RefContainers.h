// Retaining containers: an ordered list and a string-keyed map of references.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/Ref.h"

namespace pn {

// Keeps reference-counted objects alive while they sit in a list or a string-keyed map. Each
// stored pointer stands for one retain: adding takes it, moving a list hands it over, and
// removing, replacing or clearing gives it back, so any new way in or out must keep that balance.
// Lookups return plain pointers without an extra reference, so a caller that needs an object after
// its removal has to retain it. The string dictionary at the end holds plain text and is itself a
// counted object.
template <class T>
class RefVector {
  public:
    RefVector() = default;
    RefVector(const RefVector& o) : _data(o._data) {
        for (auto* p : _data)
            p->retain();
    }
    RefVector(RefVector&& o) noexcept : _data(std::move(o._data)) { o._data.clear(); }
    RefVector& operator=(const RefVector& o) {
        if (this != &o) {
            // Retain the incoming objects before clearing, so that one held by both lists does not
            // drop to zero references in between.
            for (auto* p : o._data)
                p->retain();
            clear();
            _data = o._data;
        }
        return *this;
    }
    RefVector& operator=(RefVector&& o) noexcept {
        if (this != &o) {
            clear();
            _data = std::move(o._data);
            o._data.clear();
        }
        return *this;
    }
    ~RefVector() { clear(); }

    // Null is ignored, so stored entries can be dereferenced without a check. The same object may
    // be added twice, and each entry then holds its own reference.
    void pushBack(T* p) {
        if (!p) return;
        p->retain();
        _data.push_back(p);
    }
    // An index past the end is clamped to the size: inserting at 9 into a list of 3 appends.
    void insert(size_t index, T* p) {
        if (!p) return;
        p->retain();
        _data.insert(_data.begin() + static_cast<long>(std::min(index, _data.size())), p);
    }
    T* at(size_t i) const { return _data.at(i); }
    T* front() const { return _data.empty() ? nullptr : _data.front(); }
    T* back() const { return _data.empty() ? nullptr : _data.back(); }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    bool contains(T* p) const { return std::find(_data.begin(), _data.end(), p) != _data.end(); }
    long getIndex(T* p) const {
        auto it = std::find(_data.begin(), _data.end(), p);
        return it == _data.end() ? -1 : static_cast<long>(it - _data.begin());
    }
    // An index out of range is ignored here, while at() throws. The slot goes before the release,
    // so a destructor that looks into this list no longer finds the entry.
    void erase(size_t i) {
        if (i >= _data.size()) return;
        T* p = _data[i];
        _data.erase(_data.begin() + static_cast<long>(i));
        p->release();
    }
    // Removes the first match only; further entries of the same object stay, with their
    // references.
    void eraseObject(T* p) {
        long i = getIndex(p);
        if (i >= 0) erase(static_cast<size_t>(i));
    }
    void replace(size_t i, T* p) {
        if (i >= _data.size() || !p) return;
        // Retaining first lets an entry be replaced by itself without its count reaching zero.
        p->retain();
        _data[i]->release();
        _data[i] = p;
    }
    void swap(size_t i, size_t j) { std::swap(_data.at(i), _data.at(j)); }
    void clear() {
        // The entries move to a local vector first, so code run by a release sees an already empty
        // list instead of changing the one being looped over.
        std::vector<T*> old;
        old.swap(_data);
        for (auto* p : old)
            p->release();
    }
    void reserve(size_t n) { _data.reserve(n); }
    T* popBack() {  // returns the object autoreleased-free: caller gets no reference
        if (_data.empty()) return nullptr;
        T* p = _data.back();
        _data.pop_back();
        // The list's reference is handed to the autorelease pool instead of being dropped at once,
        // so the returned pointer can still be used or retained by the caller.
        p->autorelease();
        return p;
    }

    auto begin() const { return _data.begin(); }
    auto end() const { return _data.end(); }
    auto begin() { return _data.begin(); }
    auto end() { return _data.end(); }
    const std::vector<T*>& raw() const { return _data; }
    // Writes through this reference bypass the counting: sorting is fine, but adding or dropping a
    // pointer needs a matching retain or release.
    std::vector<T*>& rawMutable() { return _data; }

  private:
    std::vector<T*> _data;
};

template <class T>
class RefMap {
  public:
    RefMap() = default;
    RefMap(const RefMap&) = delete;
    RefMap& operator=(const RefMap&) = delete;
    ~RefMap() { clear(); }

    void insert(const std::string& key, T* p) {
        if (!p) return;
        // Taken before the old value is released, so storing the same object again under its key
        // does not destroy it.
        p->retain();
        auto it = _data.find(key);
        if (it != _data.end()) {
            it->second->release();
            it->second = p;
        } else {
            _data.emplace(key, p);
        }
    }
    T* at(const std::string& key) const {
        auto it = _data.find(key);
        return it == _data.end() ? nullptr : it->second;
    }
    bool contains(const std::string& key) const { return _data.count(key) != 0; }
    void erase(const std::string& key) {
        auto it = _data.find(key);
        if (it == _data.end()) return;
        T* p = it->second;
        _data.erase(it);
        p->release();
    }
    void clear() {
        std::map<std::string, T*> old;
        old.swap(_data);
        for (auto& kv : old)
            kv.second->release();
    }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    auto begin() const { return _data.begin(); }
    auto end() const { return _data.end(); }

  private:
    std::map<std::string, T*> _data;
};

// A reference-counted string-to-string dictionary (the text tables, per-character records).
class StringDict : public Ref {
  public:
    // The result is autoreleased, so a caller that keeps it must retain it.
    static StringDict* create() {
        auto* d = new StringDict();
        d->autorelease();
        return d;
    }
    void set(const std::string& k, const std::string& v) { _values[k] = v; }
    // The value of `k`, or `def` when absent.
    std::string get(const std::string& k, const std::string& def = "") const {
        auto it = _values.find(k);
        return it == _values.end() ? def : it->second;
    }
    bool has(const std::string& k) const { return _values.count(k) != 0; }
    size_t size() const { return _values.size(); }
    const std::map<std::string, std::string>& values() const { return _values; }

  private:
    std::map<std::string, std::string> _values;
};

}  // namespace pn
