// The shared resource caches: acquire by name in any letter case, counted release, and what a
// manager frees when it goes.
#include "resources/cache.h"

#include "platform/exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A resource that records its loads and frees, and fails to load names starting with "bad" and
// the name Failing.
struct TLog {
    // Counts only the loads that succeeded, since the constructor throws before it gets to the
    // increment.
    int Loads = 0;
    // Names in the order of destruction, which the tests on freeing order rely on.
    std::vector<std::string> Freed;
    std::string Failing;
};

// Holds its TLog by reference and writes to it when destroyed, so each test declares the log
// before the manager and the log outlives every instance.
class TFakeInstance : public TInstance {
public:
    TFakeInstance(TManager* manager, const std::string& name, TLog& log)
        : TInstance(manager), Name(name), Log(log) {
        // Throwing from the constructor means the destructor never runs, so a failed load leaves
        // no entry in Freed either.
        if (name.rfind("bad", 0) == 0 || (!Log.Failing.empty() && name == Log.Failing))
            throw platform::Exception("Unable to open " + name);
        ++Log.Loads;
    }
    ~TFakeInstance() override { Log.Freed.push_back(Name); }
    std::string Name;
    TLog& Log;
};

class TFakeManager : public TManager {
public:
    explicit TFakeManager(TLog& log) : Log(log) {}
    TFakeInstance* Get(const std::string& name) {
        // Make runs only when the name is not listed yet; otherwise the listed instance comes back
        // with its count raised by one.
        return Acquire<TFakeInstance>(name, [this](const std::string& n) { return Make(n); });
    }
    bool Reload(const std::string& name) {
        return TManager::Reload(name, [this](const std::string& n) { return Make(n); });
    }
    // The new instance starts with a count of 0 and is handed over as a raw pointer, for the
    // manager to own.
    TFakeInstance* Make(const std::string& n) { return new TFakeInstance(this, n, Log); }
    TLog& Log;
};

// Gives the listed names in list order, which is the order in which they were first acquired.
// Retired instances do not appear here.
std::vector<std::string> Names(const TManager& m) {
    std::vector<std::string> names;
    for (const auto& pair : m.List)
        names.push_back(pair.first);
    return names;
}

TEST(Caches, OtherLetterCaseGivesTheSameInstanceAndTheListKeepsTheFirstSpelling) {
    TLog log;
    TFakeManager m(log);
    TFakeInstance* a = m.Get("players/Fulimo/tris.MD2");
    TFakeInstance* b = m.Get("PLAYERS/fulimo/TRIS.md2");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->RefCount, 2);
    EXPECT_EQ(log.Loads, 1);
    EXPECT_EQ(Names(m), std::vector<std::string>{"players/Fulimo/tris.MD2"});
}

TEST(Caches, ReleaseCountsDownAndTheLastReleaseFreesAndUnlists) {
    TLog log;
    TFakeManager m(log);
    TFakeInstance* a = m.Get("a.md2");
    // A second name shows that the last release of one entry leaves its neighbour listed.
    m.Get("b.md2");
    m.Get("A.MD2");
    a->Release();
    EXPECT_EQ(a->RefCount, 1);
    EXPECT_EQ(Names(m), (std::vector<std::string>{"a.md2", "b.md2"}));
    // The instance is gone after this call, so what follows looks at the log and not at the
    // pointer.
    a->Release();
    EXPECT_EQ(log.Freed, std::vector<std::string>{"a.md2"});
    EXPECT_EQ(Names(m), std::vector<std::string>{"b.md2"});

    // The name loads again, as a new instance with one reference.
    TFakeInstance* again = m.Get("a.md2");
    // Three loads: a.md2, b.md2 and a.md2 again; the "A.MD2" request was served from the list.
    EXPECT_EQ(log.Loads, 3);
    EXPECT_EQ(again->RefCount, 1);
    // A name loaded again goes to the end of the list and does not get its old place back.
    EXPECT_EQ(Names(m), (std::vector<std::string>{"b.md2", "a.md2"}));
}

TEST(Caches, ReleaseOfAnUnacquiredInstanceLeavesItToItsMaker) {
    TLog log;
    TFakeManager m(log);
    // Made directly and not through Get, so the manager never lists it and the unique_ptr stays
    // its owner.
    auto loose = std::make_unique<TFakeInstance>(&m, "loose", log);
    loose->Release(); // count 0 -> -1: not listed, so not the cache's to free
    EXPECT_TRUE(log.Freed.empty());
    loose.reset();
    EXPECT_EQ(log.Freed, std::vector<std::string>{"loose"});
}

TEST(Caches, AFailedLoadLeavesTheListAsItWas) {
    TLog log;
    TFakeManager m(log);
    m.Get("good.md2");
    EXPECT_THROW(m.Get("bad.md2"), platform::Exception);
    EXPECT_EQ(Names(m), std::vector<std::string>{"good.md2"});
    EXPECT_EQ(m.List[0].second->RefCount, 1);
    EXPECT_THROW(m.Get("bad.md2"), platform::Exception); // tried again, not remembered
}

TEST(Caches, AManagerFreesEveryListedInstanceLastFirstWhateverTheirCounts) {
    TLog log;
    {
        // The inner block destroys the manager before the log is read.
        TFakeManager m(log);
        // Three references to one instance: "three" must still appear in Freed just once.
        for (int i = 0; i < 3; ++i)
            m.Get("three");
        m.Get("one");
    }
    EXPECT_EQ(log.Freed, (std::vector<std::string>{"one", "three"}));
}

TEST(Caches, AReloadListsTheNewInstanceAndHoldersKeepTheOldOneUntilTheyLetGo) {
    TLog log;
    TFakeManager m(log);
    TFakeInstance* old = m.Get("skin.pcx");
    // A second holder, so that the old instance needs two releases after the reload.
    m.Get("SKIN.PCX");
    ASSERT_TRUE(m.Reload("Skin.pcx"));
    EXPECT_EQ(log.Loads, 2);
    EXPECT_EQ(Names(m), std::vector<std::string>{"skin.pcx"}) << "the name as first requested";
    EXPECT_TRUE(log.Freed.empty());
    EXPECT_EQ(old->RefCount, 2) << "its holders' references stay valid";

    // Reload lists the new instance without a holder, so this first Get takes its count from 0 to
    // 1.
    TFakeInstance* fresh = m.Get("skin.pcx");
    EXPECT_NE(fresh, old);
    EXPECT_EQ(fresh->RefCount, 1);
    old->Release();
    EXPECT_TRUE(log.Freed.empty());
    old->Release(); // the last holder lets go: the retired instance goes
    EXPECT_EQ(log.Freed.size(), 1u);
    // Until its last release the old instance was kept in Retired, outside the list that Get
    // searches.
    EXPECT_TRUE(m.Retired.empty());

    EXPECT_FALSE(m.Reload("other.pcx")) << "not listed: nothing loaded";
    // Set only now, because the first load and the reload above had to succeed under the same
    // name.
    log.Failing = "skin.pcx";
    EXPECT_THROW(m.Reload("skin.pcx"), platform::Exception);
    EXPECT_EQ(m.List[0].second.get(), fresh) << "a failed reload changes nothing";
    EXPECT_EQ(fresh->RefCount, 1);
    EXPECT_EQ(log.Loads, 2);
}

TEST(Caches, AManagerFreesTheRetiredInstancesToo) {
    TLog log;
    {
        TFakeManager m(log);
        m.Get("held");
        // Leaves two instances under one name: the retired one, still held once, and the listed
        // one with no holder. Both are freed with the manager.
        m.Reload("held");
    }
    EXPECT_EQ(log.Freed, (std::vector<std::string>{"held", "held"}));
}

TEST(Caches, NamesMatchInAnyAsciiLetterCaseAndOtherBytesAsTheyAre) {
    struct Case {
        std::string a, b;
        bool same;
    };
    // "[" and "{", like "@" and "`", differ by 0x20 just as "A" and "a" do, so folding case by
    // that bit alone would wrongly match them. The strings with a NUL are built with their length
    // of 3; compared only up to the NUL, "a\0b" and "a\0c" would look the same.
    for (const Case& c :
         {Case{"tris.md2", "TRIS.MD2", true}, Case{"zarlag/WEAPON.PCX", "Zarlag/weapon.pcx", true},
          Case{"", "", true}, Case{"abc", "abd", false}, Case{"abc", "abcd", false},
          Case{"[", "{", false}, Case{"@", "`", false}, Case{"a/b", "a\\b", false},
          Case{"\xC3\xA9", "\xC3\x89", false}, // UTF-8 e and E with an acute accent
          Case{"\xE9.pcx", "\xC9.PCX", false}, // the same in Latin-1
          Case{"\xE9.pcx", "\xE9.PCX", true},  // other bytes: as spelled
          Case{std::string("a\0b", 3), std::string("a\0c", 3), false},
          Case{std::string("a\0b", 3), std::string("A\0B", 3), true}}) {
        SCOPED_TRACE(c.a + " | " + c.b);
        TLog log;
        TFakeManager m(log);
        m.Get(c.a);
        // Each case has its own manager with one entry, so a match can only be index 0.
        EXPECT_EQ(m.IndexOf(c.b), c.same ? 0 : -1);
    }
}

} // namespace
