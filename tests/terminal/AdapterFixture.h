#pragma once
// Fixtures for the adapter tests: event errors collected instead of printed,
// error information cleared around each case, and the fake component
// registered (or deliberately not).
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "PcPosActivex_TLB.h"
#include "support/FakePcPos.h"
#include "support/FakeRecords.h"

namespace adapter_tests {

using pcpos::TPcPosActivexControl;
using pcpos::fakes::FakePcPos;
using pcpos::fakes::FakePcPosClass;

inline std::string U8(const std::u16string& s) { return pcpos::rtl::ToUtf8(s); }

// The message of whatever an event handler raised.
inline std::string Describe(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "(not a std::exception)";
    }
}

class Unregistered : public ::testing::Test {
protected:
    void SetUp() override {
        baseline = pcpos::ole::LiveObjectCount();
        pcpos::ole::ClearErrorInfo();
        pcpos::ole::SetEventErrorHandler([this](std::exception_ptr e) { reported.push_back(Describe(e)); });
    }
    void TearDown() override {
        pcpos::ole::SetEventErrorHandler(nullptr);
        pcpos::ole::ClearErrorInfo();
    }

    // An adapter owned by nobody; the case deletes it (or lets `owned` do so).
    TPcPosActivexControl* NewAdapter() {
        auto* a = TPcPosActivexControl::Create(nullptr);
        owned.push_back(std::unique_ptr<TPcPosActivexControl>(a));
        return a;
    }
    // Deletes an adapter made by NewAdapter now.
    void Destroy(TPcPosActivexControl* a) {
        for (auto& p : owned)
            if (p.get() == a) p.reset();
    }

    long baseline = 0;
    std::vector<std::string> reported;
    std::vector<std::unique_ptr<TPcPosActivexControl>> owned;
};

class Registered : public Unregistered {
protected:
    void SetUp() override {
        Unregistered::SetUp();
        cls.emplace();
    }
    void TearDown() override {
        owned.clear();
        cls.reset();
        Unregistered::TearDown();
    }

    FakePcPos& Fake() {
        FakePcPos* f = cls->Last();
        if (!f) throw std::logic_error("the component was never activated");
        return *f;
    }
    pcpos::fakes::CallJournal& Journal() { return cls->Journal(); }

    // An adapter already connected to a fresh fake, with the journal cleared.
    TPcPosActivexControl* Connected() {
        auto* a = NewAdapter();
        a->Connect();
        Journal().Clear();
        return a;
    }

    std::optional<FakePcPosClass> cls;
};

}  // namespace adapter_tests
