// Every case runs on a thread with an initialised apartment, as a host's main
// thread has one: the system's runtime refuses class registration and
// activation without it. Linked into the test programs that need it.
#include <gtest/gtest.h>

#include "automation/Apartment.h"

namespace ole = pcpos::ole;

namespace {

class OleThread : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(ole::CoInitialize(), ole::S_OK); }
    void TearDown() override { ole::CoUninitialize(); }
};

[[maybe_unused]] ::testing::Environment* const kOleThread = ::testing::AddGlobalTestEnvironment(new OleThread);

}  // namespace
