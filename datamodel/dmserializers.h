// DMX file encodings and the load/save entry of the data model: the
// serializer interface, the header line, the registry of encodings and
// format updaters, and Serialize / Unserialize with their file forms.
// Every reader is fed untrusted bytes: a malformed file fails with a
// message and leaves no elements of the file behind.
#pragma once

#include <string>
#include <vector>

#include "datamodel/element.h"

class CUtlBuffer;

// What a load does with an element whose id is already in use.
enum DmConflictResolution_t : int {
    CR_DELETE_NEW = 0,   // keep the existing element, drop the one read
    CR_DELETE_OLD = 1,   // replace the existing element (its handle stays)
    CR_COPY_NEW = 2,     // the element read gets a fresh id
    CR_FORCE_COPY = 3,   // every element read gets a fresh id
};

constexpr int DMX_MAX_HEADER_LENGTH = 168;
constexpr int DMX_MAX_FORMAT_NAME_MAX_LENGTH = 64;

// The parsed first line of a DMX file.
struct DmxHeader_t {
    char encodingName[DMX_MAX_FORMAT_NAME_MAX_LENGTH] = {};
    int nEncodingVersion = 0;
    char formatName[DMX_MAX_FORMAT_NAME_MAX_LENGTH] = {};
    int nFormatVersion = -1;
    bool bLegacy = false;
};

// One DMX encoding.
class IDmSerializer {
public:
    virtual const char* EncodingName() const = 0;
    virtual const char* Description() const = 0;
    virtual bool IsBinary() const = 0;
    virtual bool IsVersioned() const = 0;
    virtual int CurrentVersion() const = 0;
    virtual bool Serialize(CUtlBuffer& buf, CDmElement* root) = 0;
    virtual bool Unserialize(CUtlBuffer& buf, const char* encodingName, int encodingVersion,
                             const char* formatName, int formatVersion, DmFileId_t fileId,
                             DmConflictResolution_t idConflictResolution, CDmElement** root) = 0;
    // The format a body of this encoding stands for when it has no header.
    virtual const char* ImportedFormatName() const = 0;
    virtual int ImportedFormatVersion() const = 0;

protected:
    ~IDmSerializer() = default;
};

// Upgrades files of one format from older versions.
class IDmFormatUpdater {
public:
    virtual const char* FormatName() const = 0;
    virtual const char* Description() const = 0;
    virtual const char* Extension() const = 0;
    virtual int CurrentVersion() const = 0;
    virtual const char* DefaultEncoding() const = 0;
    // May replace the root; false on failure.
    virtual bool Update(CDmElement** root, int sourceVersion) = 0;

protected:
    ~IDmFormatUpdater() = default;
};

// Upgrades a legacy (pre-header) format of the given name to "dmx".
class IDmLegacyUpdater {
public:
    virtual const char* Name() const = 0;
    virtual bool IsLatestVersion() const = 0;
    virtual bool Update(CDmElement** root) = 0;

protected:
    ~IDmLegacyUpdater() = default;
};

// Reads the header line at the buffer's get position. On success the get
// position is after the line; otherwise it is back where it was. The
// buffer's text/binary mode is kept.
bool ReadDMXHeader(CUtlBuffer& buf, DmxHeader_t* header);
// Writes "<!-- dmx encoding %s %d format %s %d -->\n" (in a binary buffer
// followed by a zero byte).
void WriteDMXHeader(CUtlBuffer& buf, const char* encodingName, int encodingVersion, const char* formatName,
                    int formatVersion);

// The registry of encodings and updaters and the load/save entry. One per
// process; its entries are not owned.
class CDmSerializers {
public:
    // False (and a warning) for a second entry of the same name.
    bool AddSerializer(IDmSerializer* serializer);
    bool AddLegacyUpdater(IDmLegacyUpdater* updater);
    bool AddFormatUpdater(IDmFormatUpdater* updater);
    IDmSerializer* FindSerializer(const char* encodingName) const;
    IDmLegacyUpdater* FindLegacyUpdater(const char* name) const;
    IDmFormatUpdater* FindFormatUpdater(const char* formatName) const;
    int GetSerializerCount() const { return int(m_Serializers.size()); }
    const char* GetSerializerName(int i) const;
    int GetFormatUpdaterCount() const { return int(m_FormatUpdaters.size()); }
    const char* GetFormatUpdaterName(int i) const;
    // Unknown encodings warn and answer false.
    bool IsEncodingBinary(const char* encodingName) const;
    bool DoesEncodingStoreVersionInFile(const char* encodingName) const;
    // The format updater's version; -1 when the format has none.
    int GetCurrentFormatVersion(const char* formatName) const;
    // The format updater's answers; null when the format has none.
    const char* GetFormatDescription(const char* formatName) const;
    const char* GetFormatExtension(const char* formatName) const;
    const char* GetDefaultEncoding(const char* formatName) const;
    // Forgets every entry (shutdown).
    void RemoveAll();

    // Older format versions are read as they stand (no conversion tool);
    // on by default.
    void SetAllowInPlaceOlderLoad(bool allow) { m_bAllowInPlaceOlderLoad = allow; }
    bool AllowsInPlaceOlderLoad() const { return m_bAllowInPlaceOlderLoad; }
    // The program that converts files of an older encoding ("elmrecast").
    void SetConversionTool(const char* program) { m_ConversionTool = program ? program : ""; }

    // Writes the header (versioned encodings) and the body of everything
    // reached from root. Null encoding: "keyvalues2" for a text buffer,
    // "binary" for a binary one. Null format: "dmx".
    bool Serialize(CUtlBuffer& buf, const char* encodingName, const char* formatName, DmElementHandle_t root);
    // Reads a buffer into the file of that name (created when needed); on
    // failure the file is removed. Undo is off for the load.
    bool Unserialize(CUtlBuffer& buf, const char* encodingName, const char* expectedFormatName,
                     const char* encodingHint, const char* fileName, DmConflictResolution_t mode,
                     DmElementHandle_t* root);
    // Runs the legacy and format updaters on a root just read.
    bool UpdateUnserializedElements(const char* formatName, int formatVersion, DmFileId_t fileId,
                                    DmConflictResolution_t mode, CDmElement** root);

    // The file forms. SaveToFile writes a temporary file beside the target
    // and renames it over the target; RestoreFromFile returns the file id,
    // -1 on failure.
    bool SaveToFile(const char* fileName, const char* pathId, const char* encodingName, const char* formatName,
                    CDmElement* root);
    DmFileId_t RestoreFromFile(const char* fileName, const char* pathId, const char* encodingHint,
                               CDmElement** root, DmConflictResolution_t mode = CR_DELETE_OLD,
                               DmxHeader_t* headerOut = nullptr);

private:
    bool UnserializeDirect(CUtlBuffer& buf, IDmSerializer* serializer, const DmxHeader_t& header,
                           const char* expectedFormatName, const char* fileName, DmConflictResolution_t mode,
                           DmElementHandle_t* root);
    bool UnserializeByConversion(CUtlBuffer& buf, const DmxHeader_t& header, const char* expectedFormatName,
                                 const char* fileName, DmConflictResolution_t mode, DmElementHandle_t* root);

    std::vector<IDmSerializer*> m_Serializers;
    std::vector<IDmLegacyUpdater*> m_LegacyUpdaters;
    std::vector<IDmFormatUpdater*> m_FormatUpdaters;
    bool m_bAllowInPlaceOlderLoad = true;
    std::string m_ConversionTool = "elmrecast";
};

extern CDmSerializers* const g_pDmSerializers;

// The built-in encodings: "binary", "keyvalues2", "keyvalues2_flat",
// "keyvalues". Registered by InstallDmxSerializers (once; later calls do
// nothing unless the registry was emptied).
IDmSerializer* GetBinarySerializer();
IDmSerializer* GetKeyValues2Serializer(bool flat);
IDmSerializer* GetKeyValuesSerializer();
void InstallDmxSerializers();

// Helpers shared by the encodings ------------------------------------------------

// The elements reached from root, depth-first in first-reached order,
// through element and element_array attributes that are saved and whose
// target is in the referrer's file; each element's PrepareToSave runs as it
// enters. reachCount (optional) gets, per list entry, how often it was
// reached.
void CollectDmxElements(CDmElement* root, std::vector<CDmElement*>& list, std::vector<int>* reachCount = nullptr);
// After a read: notifications back on, each attribute's and each foreign
// referrer's finished-reading step, the resolve hook, dirty flags cleared.
void FinishDmxElementRead(CDmElement* element);
// Drops the elements that are no longer dirty from the framework's list.
void FinishDmxRead();
