/*
 * Lends the tests one office instance, held by a GoogleTest environment. The first sharedApp()
 * call creates and connects it, later calls return the same one, and TearDown releases it after
 * the last test. Each scratchSheet() call adds its own workbook there.
 */
#include "calc/tests/SharedOffice.h"

#include <gtest/gtest.h>

namespace calc::testing {

namespace {

class OfficeEnvironment : public ::testing::Environment {
public:
    void TearDown() override { app.reset(); }
    std::unique_ptr<XLApp> app;
};

OfficeEnvironment* environment() {
    // GoogleTest owns and deletes the registered environment, so nothing here may delete it. The
    // static makes registration happen once.
    static OfficeEnvironment* env =
        static_cast<OfficeEnvironment*>(::testing::AddGlobalTestEnvironment(new OfficeEnvironment));
    return env;
}

// Registered before main runs, so that its TearDown ends the office before static destruction.
[[maybe_unused]] const auto* const registered = environment();

} // namespace

SessionOptions testOptions() {
    SessionOptions o;
    o.headless = true;
    o.callTimeout = std::chrono::milliseconds(30000);
    return o;
}

XLApp& sharedApp() {
    auto& app = environment()->app;
    if (!app) {
        app = std::make_unique<XLApp>();
        app->ConnectKind = ConnectKind::ckNewInstance;
        app->Options = testOptions();
        app->Connect();
    }
    return *app;
}

Scratch scratchSheet() {
    Workbook book = sharedApp().Workbooks().Add(Variant(int32_t{-4167}), 0);
    Worksheet sheet = book.Sheets().Item(1);
    return {book, sheet};
}

} // namespace calc::testing
