/*
 * Keeps the process's parameters as a list of words beside one joined text of them. Each change to
 * the list ends in Rebuild, so the text GetCmdLine returns matches the list. The value readers,
 * AppendParm and RemoveParm all find their word through FindParm.
 */
#include "platform/base/commandline.h"

#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

namespace {

class CCommandLine final : public ICommandLine {
public:
    void CreateCmdLine(int argc, const char* const* argv) override {
        m_parms.clear();
        for (int i = 0; i < argc; ++i) m_parms.emplace_back(argv[i] ? argv[i] : "");
        Rebuild();
    }

    // Splits on white space; double quotes group words and are dropped.
    void CreateCmdLine(const char* commandLine) override {
        m_parms.clear();
        std::string current;
        // any records that a word has begun, even an empty one: a "" b gives three words, the
        // middle one empty, while a run of blanks gives none.
        bool inQuotes = false, any = false;
        for (const char* p = commandLine ? commandLine : ""; *p; ++p) {
            char c = *p;
            if (c == '"') {
                inQuotes = !inQuotes;
                any = true;
            } else if (!inQuotes && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
                if (any) m_parms.push_back(current);
                current.clear();
                any = false;
            } else {
                current += c;
                any = true;
            }
        }
        if (any) m_parms.push_back(current);
        Rebuild();
    }

    const char* GetCmdLine() const override { return m_text.c_str(); }

    // The search starts at 1 because word 0 is by convention the program's name, which leaves 0
    // free to mean absent.
    int FindParm(const char* parm) const override {
        for (size_t i = 1; i < m_parms.size(); ++i)
            if (strcasecmp(m_parms[i].c_str(), parm) == 0) return (int)i;
        return 0;
    }

    const char* ParmValue(const char* parm, const char* defaultValue) const override {
        int index = FindParm(parm);
        if (index == 0 || index + 1 >= (int)m_parms.size()) return defaultValue;
        // A signed number still counts as a value: -5 and -.5 are returned, while -game or a lone
        // - gives the default.
        const std::string& value = m_parms[index + 1];
        // A following option is not a value.
        if (!value.empty() && (value[0] == '-' || value[0] == '+') &&
            !(value.size() > 1 && (value[1] >= '0' && value[1] <= '9')) && value[1] != '.')
            return defaultValue;
        return value.c_str();
    }

    int ParmValue(const char* parm, int defaultValue) const override {
        // The null default tells a missing value from a present one; a value that is no number
        // reads as 0, not as defaultValue.
        const char* value = ParmValue(parm, (const char*)nullptr);
        return value ? std::atoi(value) : defaultValue;
    }

    float ParmValue(const char* parm, float defaultValue) const override {
        const char* value = ParmValue(parm, (const char*)nullptr);
        return value ? (float)std::strtod(value, nullptr) : defaultValue;
    }

    int ParmCount() const override { return (int)m_parms.size(); }

    const char* GetParm(int index) const override {
        if (index < 0 || index >= (int)m_parms.size()) return "";
        return m_parms[index].c_str();
    }

    void AppendParm(const char* parm, const char* value) override {
        int index = FindParm(parm);
        if (index) {
            if (value) {
                if (index + 1 < (int)m_parms.size() && m_parms[index + 1][0] != '-')
                    m_parms[index + 1] = value;
                else
                    m_parms.insert(m_parms.begin() + index + 1, value);
            }
        } else {
            // FindParm skips word 0, so an empty list first gets a blank placeholder there and the
            // new parameter lands at 1.
            if (m_parms.empty()) m_parms.emplace_back("");
            m_parms.emplace_back(parm);
            if (value) m_parms.emplace_back(value);
        }
        Rebuild();
    }

    void RemoveParm(const char* parm) override {
        int index;
        // Searches afresh after each erase, as the indexes shift, until no copy is left. The next
        // word goes too unless it is empty or starts with -: removing -w from -w 640 -game leaves
        // -game.
        while ((index = FindParm(parm)) != 0) {
            size_t count = 1;
            if (index + 1 < (int)m_parms.size() && !m_parms[index + 1].empty() && m_parms[index + 1][0] != '-')
                count = 2;
            m_parms.erase(m_parms.begin() + index, m_parms.begin() + index + (long)count);
        }
        Rebuild();
    }

private:
    void Rebuild() {
        m_text.clear();
        for (size_t i = 0; i < m_parms.size(); ++i) {
            if (i) m_text += ' ';
            // Puts back the quotes that splitting dropped, so a word with a space stays one word
            // in the text.
            bool quote = m_parms[i].find(' ') != std::string::npos;
            if (quote) m_text += '"';
            m_text += m_parms[i];
            if (quote) m_text += '"';
        }
    }

    std::vector<std::string> m_parms;
    std::string m_text;
};

}  // namespace

ICommandLine* CommandLine() {
    static CCommandLine commandLine;
    return &commandLine;
}
