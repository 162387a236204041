/*
 * Tests how platform::CoCreateInstance finds a class in the registry, loads its library and hands
 * out an object, and which HRESULT each refusal gives. CLSID_DexRightsQuery is served through the
 * fixture's installation, while kUnservedClass is registered by the tests that need it to go
 * wrong. The last test leaves the registry out: it loads the library with dlopen and speaks to
 * DllGetClassObject and the class factory itself. The counts that AddRef and Release return serve
 * as leak checks, and out pointers start non-null where a test must see them cleared.
 */
#include "rights_installation.h"

#include "platform/com_object.h"
#include "platform/com.h"

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

using testsupport::TestDir;

namespace {

// A class id that the rights library answers with CLASS_E_CLASSNOTAVAILABLE, so tests can register
// it with any path and leave the entry for CLSID_DexRightsQuery alone.
constexpr CLSID kUnservedClass = {0x0B5E55ED, 0x1234, 0x4567, {0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67}};
constexpr IID kUnknownInterface = {0x0B5E55ED, 0x1234, 0x4567, {0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x68}};
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
// 0x17 is 0x10 + 0x4 + 0x2 + 0x1, so it names a local server among others but also has the
// in-process bit 0x1; a context of 0x4 alone lacks that bit and is refused.
constexpr DWORD CLSCTX_ALL = 0x17;

// A minimal object to pass as a non-null outer. It starts with one reference held by the test, so
// a final Release that returns 0 shows that a refused aggregation kept none.
class OuterObject final : public ComObject<IUnknown> {
public:
    OuterObject() : ComObject(IID_IUnknown) {}
};

using CoCreateInstanceTest = RightsInstallation;

TEST_F(CoCreateInstanceTest, RefusesWhatItCannotServe)
{
    const std::string folder = m_dir.Root().string();
    TestDir::WriteFile(m_dir.Root() / "not_a_library.so", "this is text\n");
    OuterObject* outer = new OuterObject;

    // The rows share one installation and registrations stay in place, so the unregistered row
    // must come before the first row that registers kUnservedClass.
    const struct {
        const char* name;
        const char* library;  // registered for kUnservedClass; null: not registered
        const CLSID& clsid;
        IUnknown* outer;
        DWORD context;
        const IID& iid;
        HRESULT expected;
    } cases[] = {
        {"class not registered", nullptr, kUnservedClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         REGDB_E_CLASSNOTREG},
        {"library missing", "/missing/libdexrights.so", kUnservedClass, nullptr, CLSCTX_INPROC_SERVER,
         IID_IUnknown, CO_E_DLLNOTFOUND},
        {"relative library path", "libdexrights.so", kUnservedClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         CO_E_DLLNOTFOUND},
        {"empty library path", "", kUnservedClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, CO_E_DLLNOTFOUND},
        {"not a library", "not_a_library.so", kUnservedClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         CO_E_ERRORINDLL},
        {"no DllGetClassObject", NO_ENTRY_LIBRARY, kUnservedClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         CO_E_ERRORINDLL},
        {"class the library does not serve", DEXRIGHTS_LIBRARY, kUnservedClass, nullptr, CLSCTX_INPROC_SERVER,
         IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
        {"outer object", nullptr, CLSID_DexRightsQuery, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
         CLASS_E_NOAGGREGATION},
        {"local server only", nullptr, CLSID_DexRightsQuery, nullptr, CLSCTX_LOCAL_SERVER, IID_IDexRightsQuery,
         REGDB_E_CLASSNOTREG},
        {"unknown interface", nullptr, CLSID_DexRightsQuery, nullptr, CLSCTX_INPROC_SERVER, kUnknownInterface,
         E_NOINTERFACE},
        {"class factory interface", nullptr, CLSID_DexRightsQuery, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory,
         E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.library) {
            const std::string library = c.library;
            // Only the text file gets the test folder put in front. The other strings go in as
            // they are, so "libdexrights.so" stays relative and "" stays empty.
            Register(kUnservedClass, library == "not_a_library.so" ? folder + "/" + library : library);
        }
        // A non-null start value, since the null check below would prove nothing if the pointer
        // began as null.
        int sentinel = 0;
        void* object = &sentinel;
        EXPECT_EQ(platform::CoCreateInstance(c.clsid, c.outer, c.context, c.iid, &object), c.expected);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(platform::CoCreateInstance(CLSID_DexRightsQuery, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
              E_POINTER);
    EXPECT_EQ(outer->Release(), 0u);
}

TEST_F(CoCreateInstanceTest, InProcessServerNeedsNoOtherKeyValue)
{
    // The server key exists here but has no default value (the "@" entry that names the library),
    // which counts as not registered.
    m_dir.SetRegistry(ServerKey(kUnservedClass), "ThreadingModel", "Both");
    void* object = nullptr;
    EXPECT_EQ(platform::CoCreateInstance(kUnservedClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST_F(CoCreateInstanceTest, HandsOutAReferenceCountedObject)
{
    // Registry keys compare without case, as a lower-case registration shows.
    std::string key = ServerKey(CLSID_DexRightsQuery);
    for (char& ch : key)
        ch = char(std::tolower(ch));
    m_dir.SetRegistry(key, "@", DEXRIGHTS_LIBRARY);

    IDexRightsQuery* query = nullptr;
    ASSERT_EQ(platform::CoCreateInstance(CLSID_DexRightsQuery, nullptr, CLSCTX_ALL, IID_IDexRightsQuery,
                                         reinterpret_cast<void**>(&query)),
              S_OK);
    ASSERT_NE(query, nullptr);

    // Going to IUnknown and back must give the same pointer.
    IUnknown* unknown = nullptr;
    ASSERT_EQ(query->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    IDexRightsQuery* again = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IDexRightsQuery, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, query);

    void* none = query;
    EXPECT_EQ(query->QueryInterface(kUnknownInterface, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(query->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(query->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // One reference from creation, two from QueryInterface.
    EXPECT_EQ(query->AddRef(), 4u);
    // Creation, two queries and the AddRef make 4; each Release lowers that one shared count
    // whichever pointer it goes through, down to 0.
    EXPECT_EQ(query->Release(), 3u);
    EXPECT_EQ(again->Release(), 2u);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(query->Release(), 0u);
}

TEST_F(CoCreateInstanceTest, ServesThreadsAtOnce)
{
    ASSERT_TRUE(rights_store::Save(kStore, Licences(3)));
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&answered] {
            for (int i = 0; i < 25; ++i) {
                IDexRightsQuery* query = nullptr;
                // A failed creation or a wrong count is just not tallied, so one bad call among
                // the 4 * 25 = 100 leaves the total short.
                if (FAILED(platform::CoCreateInstance(CLSID_DexRightsQuery, nullptr, CLSCTX_INPROC_SERVER,
                                                      IID_IDexRightsQuery, reinterpret_cast<void**>(&query))))
                    continue;
                std::int32_t count = 0;
                if (SUCCEEDED(query->HasRightsInfo(&count)) && count == 3)
                    ++answered;
                query->Release();
            }
        });
    }
    // Joined before the total is read; a std::thread destroyed while still joinable would also end
    // the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(answered, 100);
}

// The factory that DllGetClassObject hands out, asked directly.
TEST_F(CoCreateInstanceTest, LibraryEntryHandsOutFactories)
{
    void* library = dlopen(DEXRIGHTS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto entry = reinterpret_cast<DllGetClassObjectFunction>(dlsym(library, "DllGetClassObject"));
    ASSERT_NE(entry, nullptr);
    // Nothing of the library but the entry point is exported.
    for (const char* hidden : {"_Z17CreateRightsQueryRK4GUIDPPv"}) {
        SCOPED_TRACE(hidden);
        EXPECT_EQ(dlsym(library, hidden), nullptr);
    }

    // Its own address serves as a non-null start value, so that null afterwards shows the entry
    // cleared it.
    void* object = &object;
    EXPECT_EQ(entry(kUnservedClass, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(entry(CLSID_DexRightsQuery, IID_IDexRightsQuery, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(entry(CLSID_DexRightsQuery, IID_IClassFactory, nullptr), E_POINTER);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(entry(CLSID_DexRightsQuery, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(factory->LockServer(1), S_OK);
    EXPECT_EQ(factory->LockServer(0), S_OK);

    OuterObject* outer = new OuterObject;
    object = &object;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(outer->Release(), 0u);
    object = &object;
    EXPECT_EQ(factory->CreateInstance(nullptr, kUnknownInterface, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDexRightsQuery, nullptr), E_POINTER);

    IDexRightsQuery* query = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDexRightsQuery, reinterpret_cast<void**>(&query)), S_OK);
    // The factory goes first: the object must go on working without it.
    EXPECT_EQ(factory->Release(), 0u);
    std::int32_t count = 0;
    EXPECT_EQ(query->HasRightsInfo(&count), S_OK);
    // This test saves no licences; the query reports that as S_OK with a count of 0.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(query->Release(), 0u);
}

}  // namespace
