// Updaters of files whose header is the older single-line form with a
// legacy format name "qmv_v1" .. "qmv_v9". Each applies its version's
// conversion and hands the tree to the updater of the next version; after
// version 9 the tree reads as a "dmx" file of the oldest version. Problems in
// a file are warnings ("*** Problem in file encountered!") and never stop
// the load.
#pragma once

#include <vector>

#include "datamodel/dmserializers.h"

// The chain: the own name and the next version's name, fixed at construction.
class CDmeBaseImporter : public IDmLegacyUpdater {
public:
    CDmeBaseImporter(const char* name, const char* nextName) : m_pName(name), m_pNextName(nextName) {}
    const char* Name() const override { return m_pName; }
    // True when no legacy updater is registered under the next name.
    bool IsLatestVersion() const override;
    // DoUpdate on the root, then the next version's Update.
    bool Update(CDmElement** root) override;
    // The version's own conversion.
    virtual bool DoUpdate(CDmElement* root) = 0;

protected:
    ~CDmeBaseImporter() = default;

private:
    const char* m_pName;
    const char* m_pNextName;
};

// Versions 2 to 9 convert every element of the tree, each once.
class CQMVBaseImporter : public CDmeBaseImporter {
public:
    using CDmeBaseImporter::CDmeBaseImporter;
    bool DoUpdate(CDmElement* root) override;

protected:
    ~CQMVBaseImporter() = default;
    virtual void ConvertElement(CDmElement* element) = 0;
};

// Every element reached from the root through element and element_array
// attributes, within the root's file, each once, in first-reached
// (depth-first, attribute order) order. The order is that of the tree, so
// messages and new ids do not vary from run to run.
void CollectLegacyElements(CDmElement* root, std::vector<DmElementHandle_t>& out);

// The nine legacy updaters in version order.
int GetLegacyUpdaterCount();
IDmLegacyUpdater* GetLegacyUpdater(int index);

// The warning that opens every report of a problem in a file.
void WarnProblemInFile();
