// Shared resource caches: resources shared by file name and counted by holder.
//
// TManager is a cache; TInstance one cached resource. Acquire by name (GetTexture, GetModel, on
// the caches built on these) loads the resource on first request and returns the same instance,
// with one more reference, to every later request for the same name in any ASCII letter case
// (platform/ascii.h).
//
// Ownership and lifetimes:
// - A manager owns every instance in its List, from the acquire that added it until the release
//   that brings its count to zero (or below), which takes it out of the list and frees it; the
//   manager's destructor frees whatever is still listed, last first, whatever the counts.
// - An acquire hands the caller a reference: a plain pointer, valid until the caller's matching
//   Release (or the manager's end). The caller gives each one back exactly once; TCacheRef does
//   that for a holder that keeps one.
// - An instance that no manager lists (never acquired: made on the stack, say, or held in a
//   std::unique_ptr) is its maker's alone, and its maker frees it; Release only counts it down.
// - Reload replaces the instance listed under a name with one loaded afresh (its file changed):
//   the old one is retired, still owned by the manager, and its holders' references stay valid
//   until each gives its own back; the release that brings its count to zero frees it, as for a
//   listed one. The next acquire of the name gets the new one, so a holder that acquires again
//   and then gives back its old reference moves over (TQ2Model::Reacquire).
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TManager;

class TInstance {
public:
    // Stores the manager; does not list the instance (the acquire does, once it is built).
    explicit TInstance(TManager* manager) : Manager(manager) {}
    // Takes the instance's pair (found by identity) out of Manager's list, if it is there.
    virtual ~TInstance();
    TInstance(const TInstance&) = delete;
    TInstance& operator=(const TInstance&) = delete;

    // One reference less; when the count reaches zero or less, a listed instance is taken out of
    // its manager's list and freed (the caller's pointer is then dangling), an unlisted one is
    // left to its maker.
    void Release();

    TManager* Manager = nullptr; // not owned
    std::int32_t RefCount = 0;
};

class TManager {
public:
    TManager() = default;
    // Frees every instance still listed, from the last pair to the first.
    virtual ~TManager();
    TManager(const TManager&) = delete;
    TManager& operator=(const TManager&) = delete;

    // Index of the first pair whose name matches without regard to ASCII letter case
    // (platform::SameAsciiText: other bytes compared as they are), or -1.
    int IndexOf(const std::string& name) const;
    // The acquire protocol: look the name up; if absent, Load(name) constructs the instance (new
    // T, or a std::unique_ptr to it; an exception leaves the list unchanged) and it is appended;
    // one more reference.
    template <class T, class LoadFn> T* Acquire(const std::string& name, LoadFn&& Load) {
        int i = IndexOf(name);
        if (i < 0) {
            std::unique_ptr<TInstance> created(Load(name));
            List.emplace_back(name, std::move(created));
            i = static_cast<int>(List.size()) - 1;
        }
        TInstance* inst = List[static_cast<std::size_t>(i)].second.get();
        ++inst->RefCount;
        return static_cast<T*>(inst);
    }
    // Loads the instance of the name listed as Name afresh (Load as for Acquire, given the name
    // as first requested) and lists it in its place, with no reference yet; the one it replaces
    // is retired (see the top of this file), or freed when nobody holds it. An exception from
    // Load leaves everything as it was. Returns false, loading nothing, when no pair has Name.
    template <class LoadFn> bool Reload(const std::string& name, LoadFn&& Load) {
        const int i = IndexOf(name);
        if (i < 0) return false;
        auto& pair = List[static_cast<std::size_t>(i)];
        std::unique_ptr<TInstance> fresh(Load(pair.first));
        std::unique_ptr<TInstance> old = std::exchange(pair.second, std::move(fresh));
        if (old->RefCount > 0) Retired.push_back(std::move(old));
        return true;
    }

    // Takes Instance's pair out of the list, or Instance out of the retired ones, and hands the
    // instance over; null when it is neither.
    std::unique_ptr<TInstance> Unlist(const TInstance* Instance);

    // Pairs of (name as first requested, instance), in the order they were added.
    std::vector<std::pair<std::string, std::unique_ptr<TInstance>>> List;
    // Instances replaced by Reload and still held, oldest first.
    std::vector<std::unique_ptr<TInstance>> Retired;
};

// One holder's reference on a cached instance: adopts a reference an acquire returned and gives
// it back (Release) when it is reset or destroyed. Move-only; reads as a pointer to the instance.
template <class T> class TCacheRef {
public:
    TCacheRef() = default;
    ~TCacheRef() { Reset(); }
    TCacheRef(TCacheRef&& other) noexcept : Instance(std::exchange(other.Instance, nullptr)) {}
    TCacheRef& operator=(TCacheRef&& other) noexcept {
        if (this != &other) {
            Reset();
            Instance = std::exchange(other.Instance, nullptr);
        }
        return *this;
    }
    TCacheRef(const TCacheRef&) = delete;
    TCacheRef& operator=(const TCacheRef&) = delete;

    // Gives back the reference held, if any, then holds Acquired (a fresh reference, or null).
    void Reset(T* Acquired = nullptr) {
        if (T* held = std::exchange(Instance, Acquired)) held->Release();
    }
    T* Get() const { return Instance; }
    T* operator->() const { return Instance; }
    T& operator*() const { return *Instance; }
    operator T*() const { return Instance; }

private:
    T* Instance = nullptr;
};
