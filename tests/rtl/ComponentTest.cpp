#include "rtl/Component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rtl = pcpos::rtl;

namespace {

// Components that write their name into a shared log when they die, so order
// and double deletion both show up.
class Probe : public rtl::TComponent {
public:
    Probe(rtl::TComponent* owner, std::string name, std::vector<std::string>& log)
        : TComponent(owner), name_(std::move(name)), log_(log) {}
    ~Probe() override { log_.push_back(name_); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// An owner that runs DestroyComponents before its own parts go, as a window
// does; children check that the owner's state is still there when they die.
class Window : public rtl::TComponent {
public:
    explicit Window(std::vector<std::string>& log) : TComponent(nullptr), log_(log) {}
    ~Window() override {
        DestroyComponents();
        alive_ = false;
        log_.push_back("window");
    }
    bool alive_ = true;

private:
    std::vector<std::string>& log_;
};

class Handler : public rtl::TComponent {
public:
    Handler(Window* owner, std::vector<std::string>& log) : TComponent(owner), window_(owner), log_(log) {}
    ~Handler() override { log_.push_back(window_->alive_ ? "handler saw window" : "handler saw nothing"); }

private:
    Window* window_;
    std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;

TEST(TComponent, OwnerDestroysItsComponentsYoungestFirst) {
    Log log;
    auto* owner = new Probe(nullptr, "owner", log);
    new Probe(owner, "a", log);
    new Probe(owner, "b", log);
    new Probe(owner, "c", log);
    EXPECT_EQ(owner->ComponentCount(), 3);
    delete owner;
    EXPECT_EQ(log, (Log{"owner", "c", "b", "a"}));
}

TEST(TComponent, ComponentDeletedEarlyLeavesItsOwner) {
    Log log;
    auto* owner = new Probe(nullptr, "owner", log);
    new Probe(owner, "a", log);
    auto* b = new Probe(owner, "b", log);
    new Probe(owner, "c", log);
    EXPECT_EQ(b->Owner(), owner);
    delete b;
    EXPECT_EQ(owner->ComponentCount(), 2);
    delete owner;
    // b is not destroyed a second time.
    EXPECT_EQ(log, (Log{"b", "owner", "c", "a"}));
}

TEST(TComponent, OwnershipChainsAreDestroyedWhole) {
    Log log;
    auto* root = new Probe(nullptr, "root", log);
    auto* mid = new Probe(root, "mid", log);
    new Probe(mid, "leaf1", log);
    new Probe(mid, "leaf2", log);
    new Probe(root, "last", log);
    delete root;
    EXPECT_EQ(log, (Log{"root", "last", "mid", "leaf2", "leaf1"}));
}

TEST(TComponent, DestroyComponentsRunsWhileTheOwnerIsStillWhole) {
    Log log;
    auto* window = new Window(log);
    new Handler(window, log);
    new Handler(window, log);
    delete window;
    EXPECT_EQ(log, (Log{"handler saw window", "handler saw window", "window"}));
}

}  // namespace
