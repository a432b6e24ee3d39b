// The source-control and process-utility stand-ins the driver connects.
#include "platform/procutils/procutils.h"
#include "platform/sourcecontrol/sourcecontrol.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(SourceControl, FileObjectsSucceedWithOrWithoutSourceControl) {
    // Callers are not meant to notice the difference: the path is kept and both calls succeed in
    // either state.
    for (bool enabled : {true, false}) {
        SourceControl()->SetEnabled(enabled);
        std::unique_ptr<IP4File> file(CreateP4FileHandle("/tmp/models/x.mdl"));
        EXPECT_STREQ(file->Path(), "/tmp/models/x.mdl");
        EXPECT_TRUE(file->BeforeWrite());
        EXPECT_TRUE(file->AfterClose());
    }
    // The loop ends with source control disabled, so the enabled state checked next comes from the
    // reset.
    SourceControl_Reset();
    EXPECT_TRUE(SourceControl()->IsEnabled());
    EXPECT_FALSE(SourceControl()->IsConnected());
    int rc = -1;
    EXPECT_EQ(SourceControl_CreateInterface(SOURCECONTROL_INTERFACE_VERSION, &rc), SourceControl());
    // An interface name with another version gets a null pointer.
    EXPECT_EQ(SourceControl_CreateInterface("KP4001", &rc), nullptr);
}

TEST(ProcessUtils, RunsProgramsWithoutAShell) {
    IProcessUtils* utils = ProcessUtils();
    EXPECT_EQ(utils->RunProcess({"/bin/sh", "-c", "exit 3"}), 3);
    // An argument with shell syntax reaches the program unchanged.
    EXPECT_EQ(utils->RunProcess({"/bin/sh", "-c", "test \"$1\" = 'a;b $(x)'", "sh", "a;b $(x)"}), 0);
    EXPECT_EQ(utils->RunProcess({"sh", "-c", "exit 0"}), 0);  // found on PATH
    // A program that cannot be started and an empty argument list both give -1, which no exit code
    // from 0 to 255 can be confused with.
    EXPECT_EQ(utils->RunProcess({"/nonexistent/program"}), -1);
    EXPECT_EQ(utils->RunProcess({}), -1);

    ProcessHandle_t handle = utils->StartProcess({"/bin/sh", "-c", "exit 5"});
    ASSERT_NE(handle, PROCESS_HANDLE_INVALID);
    EXPECT_EQ(utils->WaitForProcessCompletion(handle), 5);
    // Waiting does not release the handle: completion and exit code can still be asked for until
    // CloseProcess, after which a wait gives -1.
    EXPECT_TRUE(utils->IsProcessComplete(handle));
    EXPECT_EQ(utils->GetProcessExitCode(handle), 5);
    utils->CloseProcess(handle);
    EXPECT_EQ(utils->WaitForProcessCompletion(handle), -1);
    EXPECT_NE(ProcessUtils_CreateInterface(PROCESS_UTILS_INTERFACE_VERSION, nullptr), nullptr);
}

}  // namespace
