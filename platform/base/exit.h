// Ending the process early. Every way a compile ends before its natural end
// throws ProcessExit; only main, the in-process compile helper of the tests
// and the fuzz targets catch it.
#pragma once

#include <exception>

class ProcessExit : public std::exception {
public:
    explicit ProcessExit(int status) : m_status(status) {}
    int Status() const { return m_status; }
    const char* what() const noexcept override { return "process exit"; }

private:
    int m_status;
};

// Ends the process with the given status (thrown as ProcessExit).
[[noreturn]] void Plat_ExitProcess(int code);
