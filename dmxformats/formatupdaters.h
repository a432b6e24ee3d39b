// The format updaters: one per DMX format name of the header line, each with
// its description, default extension and encoding, newest version and the
// list of update steps that upgrades a freshly read tree to that version.
#pragma once

#include <span>

#include "datamodel/dmserializers.h"
#include "dmxformats/updatewalk.h"

// One row of the format table.
struct DmFormatInfo_t {
    const char* name;
    const char* description;
    const char* extension;
    int currentVersion;
    const char* defaultEncoding;
    std::span<const DmUpdateStepFn> steps;  // entry k upgrades version k to k+1
};

// A format updater built from its table row; stateless.
class CDmFormatUpdater final : public IDmFormatUpdater {
public:
    constexpr explicit CDmFormatUpdater(const DmFormatInfo_t& info) : m_Info(info) {}
    const char* FormatName() const override { return m_Info.name; }
    const char* Description() const override { return m_Info.description; }
    const char* Extension() const override { return m_Info.extension; }
    int CurrentVersion() const override { return m_Info.currentVersion; }
    const char* DefaultEncoding() const override { return m_Info.defaultEncoding; }
    // Runs the steps from the file's version on; false for a missing root,
    // a version newer than ours, a step that stops, or a root a step removed.
    bool Update(CDmElement** root, int sourceVersion) override;

private:
    const DmFormatInfo_t& m_Info;
};

// The 27 format updaters in registration order.
int GetDmFormatUpdaterCount();
IDmFormatUpdater* GetDmFormatUpdater(int index);
