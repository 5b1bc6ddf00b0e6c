#include "resources/cache.h"

#include "platform/ascii.h"

#include <algorithm>

TInstance::~TInstance() {
    // Freed while still listed (by its manager's destructor, say): the pair goes, and with it
    // the manager's claim, without freeing the instance a second time.
    if (Manager) Manager->Unlist(this).release();
}

void TInstance::Release() {
    if (--RefCount > 0) return;
    // The manager's list is the one owner: what it hands over is freed as this function ends.
    const std::unique_ptr<TInstance> owned = Manager ? Manager->Unlist(this) : nullptr;
}

TManager::~TManager() {
    // Last pair first, whatever the counts, then the retired ones. The pair goes before the
    // instance is freed, so an instance whose destructor misbehaves cannot make this loop spin.
    while (!List.empty()) {
        const std::unique_ptr<TInstance> instance = std::move(List.back().second);
        List.pop_back();
    }
    while (!Retired.empty()) {
        const std::unique_ptr<TInstance> instance = std::move(Retired.back());
        Retired.pop_back();
    }
}

int TManager::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < List.size(); ++i)
        if (platform::SameAsciiText(List[i].first, name)) return static_cast<int>(i);
    return -1;
}

std::unique_ptr<TInstance> TManager::Unlist(const TInstance* Instance) {
    const auto it = std::find_if(List.begin(), List.end(), [Instance](const auto& pair) {
        return pair.second.get() == Instance;
    });
    if (it != List.end()) {
        std::unique_ptr<TInstance> instance = std::move(it->second);
        List.erase(it);
        return instance;
    }
    const auto retired = std::find_if(Retired.begin(), Retired.end(), [Instance](const auto& held) {
        return held.get() == Instance;
    });
    if (retired == Retired.end()) return nullptr;
    std::unique_ptr<TInstance> instance = std::move(*retired);
    Retired.erase(retired);
    return instance;
}
