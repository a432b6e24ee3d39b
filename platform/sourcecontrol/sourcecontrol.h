// The source-control module ("depotlink.dll", "KP4002"). No depot exists on
// this host, so the stand-in answers every question with a constant: files
// are writable, nothing needs checking out, every operation succeeds.
#pragma once

#define SOURCECONTROL_INTERFACE_VERSION "KP4002"
#define SOURCECONTROL_MODULE_NAME "depotlink.dll"

class ISourceControl {
public:
    virtual ~ISourceControl() = default;
    // Whether a depot is reachable (constant false here).
    virtual bool IsConnected() const = 0;
    // Ask for or drop depot use; the compile turns it off with -nop4.
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
    virtual bool IsFileInDepot(const char* path) = 0;
    virtual bool OpenFileForEdit(const char* path) = 0;
    virtual bool OpenFileForAdd(const char* path) = 0;
};

// The module object; null never.
ISourceControl* SourceControl();
void* SourceControl_CreateInterface(const char* name, int* returnCode);
void SourceControl_RegisterModule();
// Back to the start state (enabled, between tests).
void SourceControl_Reset();

// A file about to be written. The writer calls BeforeWrite before it opens
// the file and AfterClose once it is closed, then deletes the object.
class IP4File {
public:
    virtual ~IP4File() = default;
    virtual bool BeforeWrite() = 0;
    virtual bool AfterClose() = 0;
    virtual const char* Path() const = 0;
};

// A source-control file object for the path; with source control off (or
// no depot) its operations do nothing and succeed. The caller deletes it.
IP4File* CreateP4FileHandle(const char* path);
