// Element factories: every element class is created by type name through a
// factory that takes its objects from a per-class pool ("CDmeX pool"). Each
// class's factory and list node are static objects; InstallElementFactories
// registers them all with the data model once. A static library drops object
// files nothing references, so each element library's init function names
// its classes with USING_ELEMENT_FACTORY to pull them in.
#pragma once

#include <memory>
#include <vector>

#include "datamodel/element.h"
#include "foundation/mempool.h"

class IDmElementFactoryListener {
public:
    virtual void OnElementFactoryEvent(void* argument) = 0;

protected:
    ~IDmElementFactoryListener() = default;
};

class IDmElementFactory {
public:
    // Null when the class pool cannot give a block.
    virtual CDmElement* Create(DmElementHandle_t handle, CUtlSymbolLarge type, const DmObjectId_t& id,
                               const char* name, DmFileId_t fileId) = 0;
    virtual void Destroy(DmElementHandle_t handle) = 0;
    virtual int AddListener(IDmElementFactoryListener* listener) = 0;
    // True when the listener was found (and removed).
    virtual bool RemoveListener(IDmElementFactoryListener* listener) = 0;
    virtual void NotifyListeners(void* argument) = 0;
    virtual void SetTypeSymbol(CUtlSymbolLarge type) = 0;
    virtual bool IsAbstract() const = 0;
    virtual CUtlSymbolLarge GetTypeSymbol() const = 0;
    // The invalid symbol for CDmElement.
    virtual CUtlSymbolLarge GetBaseTypeSymbol() const = 0;

    // Destroys an element object of this factory's class (already detached
    // from the data model).
    virtual void DestroyObject(CDmElement* element) = 0;
    // The class's block pool; null for abstract classes and before the first
    // element of the class was made.
    virtual const CUtlMemoryPool* GetClassPool() const { return nullptr; }

protected:
    ~IDmElementFactory() = default;
};

// Shared listener and type bookkeeping.
class CDmElementFactoryBase : public IDmElementFactory {
public:
    explicit CDmElementFactoryBase(const char* typeName) : m_pTypeName(typeName) {}
    int AddListener(IDmElementFactoryListener* listener) override;
    bool RemoveListener(IDmElementFactoryListener* listener) override;
    void NotifyListeners(void* argument) override;
    void SetTypeSymbol(CUtlSymbolLarge type) override { m_TypeSymbol = type; }
    CUtlSymbolLarge GetTypeSymbol() const override { return m_TypeSymbol; }
    void Destroy(DmElementHandle_t handle) override;
    const char* GetTypeName() const { return m_pTypeName; }

private:
    std::vector<IDmElementFactoryListener*> m_Listeners;
    const char* m_pTypeName;
    CUtlSymbolLarge m_TypeSymbol;
};

// The symbol of a base class's type, via its static type symbol.
CUtlSymbolLarge ElementBaseTypeSymbol(CUtlSymbolLarge (*getter)());
template <class T>
CUtlSymbolLarge BaseTypeSymbolOf() {
    if constexpr (requires { typename T::BaseClass; }) return ElementBaseTypeSymbol(&T::BaseClass::GetStaticTypeSymbol);
    else return CUtlSymbolLarge();
}

template <class T>
class CDmElementFactory : public CDmElementFactoryBase {
public:
    CDmElementFactory(const char* typeName, const char* poolName)
        : CDmElementFactoryBase(typeName), m_pPoolName(poolName) {}

    CDmElement* Create(DmElementHandle_t handle, CUtlSymbolLarge type, const DmObjectId_t& id, const char* name,
                       DmFileId_t fileId) override {
        // Made on first use, and kept for the life of the process: static
        // factories are built and torn down outside the order of the
        // process-wide pool list.
        if (!m_pPool)
            m_pPool = new CUtlMemoryPool(int(sizeof(T)), 1024, CUtlMemoryPool::GROW_SLOW, m_pPoolName, int(alignof(T)));
        void* block = m_pPool->Alloc(sizeof(T));
        if (!block) return nullptr;
        return new (block) T(handle, type, id, name, fileId);
    }
    void DestroyObject(CDmElement* element) override {
        if (!element) return;
        T* object = static_cast<T*>(element);
        object->~T();
        m_pPool->Free(object);
    }
    bool IsAbstract() const override { return false; }
    CUtlSymbolLarge GetBaseTypeSymbol() const override { return BaseTypeSymbolOf<T>(); }
    const CUtlMemoryPool* GetPool() const { return m_pPool; }
    const CUtlMemoryPool* GetClassPool() const override { return m_pPool; }

private:
    const char* m_pPoolName;
    CUtlMemoryPool* m_pPool = nullptr;
};

// Abstract classes have a factory for the class tree but never create.
template <class T>
class CDmAbstractElementFactory : public CDmElementFactoryBase {
public:
    explicit CDmAbstractElementFactory(const char* typeName) : CDmElementFactoryBase(typeName) {}
    CDmElement* Create(DmElementHandle_t, CUtlSymbolLarge, const DmObjectId_t&, const char*, DmFileId_t) override {
        return nullptr;
    }
    void DestroyObject(CDmElement*) override {}
    bool IsAbstract() const override { return true; }
    CUtlSymbolLarge GetBaseTypeSymbol() const override { return BaseTypeSymbolOf<T>(); }
};

// Plain CDmElements, used when no factory of the requested type exists.
class CDmElementFactoryDefault : public CDmElementFactory<CDmElement> {
public:
    CDmElementFactoryDefault(const char* typeName) : CDmElementFactory<CDmElement>(typeName, "CDmElement pool") {}
    CUtlSymbolLarge GetBaseTypeSymbol() const override { return CUtlSymbolLarge(); }
};

// A node of the process-wide factory list; constructing one links it first.
class CDmElementFactoryHelper {
public:
    CDmElementFactoryHelper(const char* typeName, IDmElementFactory* factory, bool isDefaultList = false);

    const char* GetTypeName() const { return m_pTypeName; }
    IDmElementFactory* GetFactory() const { return m_pFactory; }
    CDmElementFactoryHelper* GetNext() const { return m_pNext; }
    CDmElementFactoryHelper* GetFirstChild() const { return m_pChild; }
    CDmElementFactoryHelper* GetNextSibling() const { return m_pSibling; }
    static CDmElementFactoryHelper* GetFactoryList();
    static CDmElementFactoryHelper* GetDefaultFactoryList();

    // Registers every factory with the data model (once; later calls do
    // nothing) and builds the class tree.
    static void InstallFactories();
    // Forces the node's object file into the link. Not inline: an empty
    // inline body lets the optimiser drop the load of the node pointer, and
    // with it the only reference to the class's object file.
    void Reference() const;

private:
    friend void BuildElementClassTree();
    CDmElementFactoryHelper* m_pNext = nullptr;
    CDmElementFactoryHelper* m_pChild = nullptr;
    CDmElementFactoryHelper* m_pSibling = nullptr;
    IDmElementFactory* m_pFactory;
    const char* m_pTypeName;
};

void InstallElementFactories();

// The symbol the class's type name has in the data model.
CUtlSymbolLarge ElementTypeSymbolOf(const char* typeName);

#define IMPLEMENT_ELEMENT_FACTORY(typeName, className)                                                    \
    CUtlSymbolLarge className::GetStaticTypeSymbol() {                                                    \
        static CUtlSymbolLarge s_symbol = ElementTypeSymbolOf(#typeName);                                 \
        return s_symbol;                                                                                  \
    }                                                                                                     \
    static CDmElementFactory<className> g_##className##_Factory(#typeName, #className " pool");           \
    CDmElementFactoryHelper g_##className##_Helper(#typeName, &g_##className##_Factory);                 \
    CDmElementFactoryHelper* g_##className##_HelperPtr = &g_##className##_Helper;

#define IMPLEMENT_ABSTRACT_ELEMENT(typeName, className)                                                   \
    CUtlSymbolLarge className::GetStaticTypeSymbol() {                                                    \
        static CUtlSymbolLarge s_symbol = ElementTypeSymbolOf(#typeName);                                 \
        return s_symbol;                                                                                  \
    }                                                                                                     \
    static CDmAbstractElementFactory<className> g_##className##_Factory(#typeName);                       \
    CDmElementFactoryHelper g_##className##_Helper(#typeName, &g_##className##_Factory);                 \
    CDmElementFactoryHelper* g_##className##_HelperPtr = &g_##className##_Helper;

// In an element library's init function: keeps the class in the link.
#define USING_ELEMENT_FACTORY(className)                           \
    do {                                                           \
        extern CDmElementFactoryHelper* g_##className##_HelperPtr; \
        g_##className##_HelperPtr->Reference();                    \
    } while (0)

// The same for a class template's specialisation named by a typedef
// (CDmeFloatLog for CDmeTypedLog<float>): the type symbol getter is an
// explicit specialisation, and the pool takes the typedef's name.
#define IMPLEMENT_ELEMENT_FACTORY_SPECIALIZATION(typeName, className)                                     \
    template <>                                                                                           \
    CUtlSymbolLarge className::GetStaticTypeSymbol() {                                                    \
        static CUtlSymbolLarge s_symbol = ElementTypeSymbolOf(#typeName);                                 \
        return s_symbol;                                                                                  \
    }                                                                                                     \
    static CDmElementFactory<className> g_##className##_Factory(#typeName, #className " pool");           \
    CDmElementFactoryHelper g_##className##_Helper(#typeName, &g_##className##_Factory);                 \
    CDmElementFactoryHelper* g_##className##_HelperPtr = &g_##className##_Helper;
