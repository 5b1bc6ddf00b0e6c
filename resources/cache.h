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
    // Takes Instance's pair out of the list and hands the instance over; null when it is not
    // listed.
    std::unique_ptr<TInstance> Unlist(const TInstance* Instance);

    // Pairs of (name as first requested, instance), in the order they were added.
    std::vector<std::pair<std::string, std::unique_ptr<TInstance>>> List;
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
