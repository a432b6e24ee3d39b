// The process's command line: the base runtime's command-line object.
#pragma once

class ICommandLine {
public:
    virtual ~ICommandLine() = default;
    virtual void CreateCmdLine(int argc, const char* const* argv) = 0;
    virtual void CreateCmdLine(const char* commandLine) = 0;
    // The whole command line as one text.
    virtual const char* GetCmdLine() const = 0;
    // Index of the parameter (case-insensitive), 0 when absent.
    virtual int FindParm(const char* parm) const = 0;
    // Text following the parameter, or the default when absent or last.
    virtual const char* ParmValue(const char* parm, const char* defaultValue = nullptr) const = 0;
    virtual int ParmValue(const char* parm, int defaultValue) const = 0;
    virtual float ParmValue(const char* parm, float defaultValue) const = 0;
    virtual int ParmCount() const = 0;
    virtual const char* GetParm(int index) const = 0;
    virtual void AppendParm(const char* parm, const char* value) = 0;
    virtual void RemoveParm(const char* parm) = 0;
};

ICommandLine* CommandLine();
